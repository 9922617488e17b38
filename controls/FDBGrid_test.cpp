/*
 * Checks the document grid and its money style by what they paint and by how the data set reacts.
 * Painting goes to a recorded text log, and the helpers turn that log into fills, characters per
 * column or line colours that the tests compare with expected values. The grid tests share one
 * grid bound to the fixture's data source. The money tests build on that fixture but mostly paint
 * on a small canvas of their own, where columns have a fixed pitch. The click tests send mouse
 * messages and then read the data set's state and the selected column.
 */
#include "controls/FDBGrid.h"

#include "controls/ControlsTesting_test.h"

#include <map>
#include <sstream>

namespace controlstest {
namespace {

bool Has(const std::string& log, const std::string& part) { return log.find(part) != std::string::npos; }

// The fills of a log as (left, top, right, bottom, colour).
struct TFill {
    // Edges in the order the log writes them, so a fill's height is b - t.
    int l, t, r, b;
    std::string color;
};
// Lines that do not give all five values, such as texts and lines, are skipped, and the fills keep
// their order of painting.
std::vector<TFill> Fills(const std::string& log)
{
    std::vector<TFill> fills;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        TFill f{};
        char color[16] = {};
        // The width 15 leaves room for the closing zero in the 16-character buffer; the two must
        // be changed together.
        if (std::sscanf(line.c_str(), "FillRect %d,%d,%d,%d %15s", &f.l, &f.t, &f.r, &f.b, color) == 5) {
            f.color = color;
            fills.push_back(f);
        }
    }
    return fills;
}

class DocumentGridTest : public ControlsTest {
protected:
    // The base set-up must run first, as it comes before the use of src. The tests of the blank
    // rows need the 200 pixels of height to leave space for at least three rows below the records.
    void SetUp() override
    {
        ControlsTest::SetUp();
        grid = Place<TFDBGrid>("gdBody", 0, 0, 400, 200);
        grid->SetDataSource(src);
    }
    // The brush colour each data cell got, by record number: the colour
    // event sees what the grid chose.
    std::map<int, TColor> RowColors()
    {
        std::map<int, TColor> colors;
        grid->OnCalcCellColors = MakeEvent<void(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*)>(
            [&](TObject*, TField*, TGridDrawState, bool, TFont*, TBrush* brush) {
                // Each cell of a record overwrites the entry of the cell before it, so the map
                // holds the colour of the last cell painted in that row.
                colors[grid->PaintedRecNo()] = brush->Color();
            });
        PaintLog(grid);
        // The handler captures the local map by reference, so it must be detached before the
        // method returns.
        grid->OnCalcCellColors = nullptr;
        return colors;
    }
    TFDBGrid* grid = nullptr;
};

TEST_F(DocumentGridTest, RowsTakeTheirParityColourAndTheCurrentRowTheFocusColour)
{
    TFDBGridColors* colors = grid->GridColors();
    EXPECT_EQ(colors->EvenRecColor(), 15202766);
    EXPECT_EQ(colors->OddRecColor(), 15532027);
    EXPECT_EQ(colors->FocusRecColor(), 15916215);
    // Record 2 would take the even colour by its number; as the current record it takes the focus
    // colour instead.
    cds->Next(); // the current record is the second
    std::map<int, TColor> expected = {
        {1, colors->OddRecColor()}, {2, colors->FocusRecColor()}, {3, colors->OddRecColor()}};
    EXPECT_EQ(RowColors(), expected);
    // A record being inserted counts as odd unless it is the current row.
    cds->Last();
    // The new record has the number -1 while it is inserted. Record 2 is no longer current and
    // falls back to its even colour.
    cds->Append();
    expected = {{1, colors->OddRecColor()}, {2, colors->EvenRecColor()}, {3, colors->OddRecColor()},
        {-1, colors->FocusRecColor()}};
    EXPECT_EQ(RowColors(), expected);
    cds->Cancel();
}

TEST_F(DocumentGridTest, TheFormsColourEventStillDecidesAndNoDataSetMeansTheBaseColours)
{
    // The handler changes only the FLAG cells, so the odd colour must still show in the other
    // columns of the same rows. Finding both colours proves that the handler runs after the grid's
    // own choice and does not replace it elsewhere.
    grid->OnCalcCellColors = MakeEvent<void(TObject*, TField*, TGridDrawState, bool, TFont*, TBrush*)>(
        [](TObject*, TField* field, TGridDrawState, bool, TFont*, TBrush* brush) {
            if (field && field->FieldName() == "FLAG")
                brush->SetColor(clYellow);
        });
    std::string log = PaintLog(grid);
    EXPECT_TRUE(Has(log, ColorLogText(clYellow))) << log;
    EXPECT_TRUE(Has(log, ColorLogText(grid->GridColors()->OddRecColor()))) << log;

    // Without a data set (and its blank rows) only the base colours show.
    src->SetDataSet(nullptr);
    grid->SetGrawGridInBlank(false);
    log = PaintLog(grid);
    EXPECT_FALSE(Has(log, ColorLogText(grid->GridColors()->OddRecColor()))) << log;
    EXPECT_FALSE(Has(log, ColorLogText(grid->GridColors()->FocusRecColor()))) << log;
}

TEST_F(DocumentGridTest, BlankRowsBelowTheRecordsContinueTheAlternation)
{
    const int used = grid->RowsHeight();
    const std::string even = ColorLogText(grid->GridColors()->EvenRecColor());
    const std::string odd = ColorLogText(grid->GridColors()->OddRecColor());
    std::vector<std::string> rows; // the colour of each blank row's last cell
    int lastTop = -1;
    for (const TFill& f : Fills(PaintLog(grid))) {
        // Keeps fills that start below the title and data rows, reach past the indicator column
        // and are more than 2 pixels high.
        if (f.t < used || f.r <= grid->IndicatorWidth() + 1 || f.b - f.t <= 2) // not the lines
            continue;
        // The cells of one row share their top, so a changed top starts a new entry and further
        // fills at the same top add nothing.
        if (f.t != lastTop)
            rows.push_back(f.color);
        lastTop = f.t;
    }
    // Record 3 (odd) was the last painted: the blank rows start even.
    ASSERT_GE(rows.size(), 3u);
    // The assertion above ends the test when fewer than three rows were found, so these indexes
    // exist.
    EXPECT_EQ(rows[0], even);
    EXPECT_EQ(rows[1], odd);
    EXPECT_EQ(rows[2], even);
    grid->SetGrawGridInBlank(false);
    // With the blank rows off, a fill may still start exactly at the end of the used rows, but not
    // below it.
    for (const TFill& f : Fills(PaintLog(grid)))
        EXPECT_LT(f.t, used + 1) << f.t;
}

TEST_F(DocumentGridTest, CheckBoxCellsUseTheModulesBitmaps)
{
    // The entry names the field, the control, then the checked and the unchecked value.
    grid->ControlType()->Add("FLAG;CheckBox;Y;N");
    const std::string log = PaintLog(grid);
    EXPECT_TRUE(Has(log, "CHECKED[0,0,19,14] transparent")) << log;   // record 1: "Y"
    EXPECT_TRUE(Has(log, "UNCHECKED[0,0,19,14] transparent")) << log; // records 2 and 3
}

TEST_F(DocumentGridTest, AClickInTheBlankRowsAppendsWhenTheFormAllows)
{
    // Each case takes away one condition for appending, and the first takes away none. A refused
    // click must leave the data set browsing.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool appends;
    } cases[] = {
        {"allowed", [] {}, true},
        {"read-only data set", [this] { cds->SetReadOnly(true); }, false},
        {"no editing", [this] { grid->SetOptions(grid->Options() - TDBGridOptions{dgEditing}); }, false},
        {"no inserting", [this] { grid->SetKeyOptions({}); }, false},
        {"the form refuses",
            [this] {
                grid->OnCanAppendRecord =
                    MakeEvent<void(TObject*, bool&)>([](TObject*, bool& allow) { allow = false; });
            },
            false},
    };
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Kept because one case removes dgEditing, and the next case must start with the full set.
        const auto options = grid->Options();
        c.setUp();
        const int inBlank = grid->RowsHeight() + 30;
        // Grid column 0 is the indicator, so the cell columns run one ahead of the field indexes:
        // cell column 2 is SelectedIndex 1, the FLAG field.
        const int onFlag = grid->CellRect(2, 1).Left + 5;
        grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(onFlag, inBlank));
        grid->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(onFlag, inBlank));
        EXPECT_EQ(cds->State(), c.appends ? dsInsert : dsBrowse);
        if (c.appends) {
            EXPECT_EQ(grid->SelectedIndex(), 1);
            // A second click on the untouched new row only chooses the column.
            const int onCode = grid->CellRect(1, 1).Left + 5;
            // Measured again because the inserted record now counts among the rows, and the click
            // must still land below them.
            const int again = grid->RowsHeight() + 30;
            grid->Perform(WM_LBUTTONDOWN, MK_LBUTTON, TWMMouse::MakePos(onCode, again));
            grid->Perform(WM_LBUTTONUP, 0, TWMMouse::MakePos(onCode, again));
            EXPECT_EQ(cds->State(), dsInsert);
            // The count stays at the three stored records: the second click neither posts the
            // empty row nor starts another.
            EXPECT_EQ(cds->RecordCount(), 3);
            EXPECT_EQ(grid->SelectedIndex(), 0);
            // Drops the new record, so the next case starts in browse state with the same three
            // records.
            cds->Cancel();
        }
        // Undoes whatever the case changed, since the cases share one grid and one data set.
        cds->SetReadOnly(false);
        grid->SetOptions(options);
        grid->SetKeyOptions({dgAllowDelete, dgAllowInsert});
        grid->OnCanAppendRecord = nullptr;
    }
}

// The money style painting on a canvas of its own: ten columns 10 pixels
// wide with 1-pixel lines, so column k starts at 11 k.
class MoneyPaintTest : public DocumentGridTest {
protected:
    // With FixColWidth on, the number of digit columns would follow the cell width at each paint;
    // off, it stays at the default of 10. Ten columns of 10 pixels and nine lines of 1 pixel give
    // the default width of 109 used by Paint.
    void SetUp() override
    {
        DocumentGridTest::SetUp();
        style = grid->CHNCurrencyFields();
        style->SetFixColWidth(false);
        style->Set_Enabled(true);
        style->SetColorUseGridCellColor(false);
    }
    std::string Paint(double amount, int decimals = 2, bool blank = false, int width = 109)
    {
        auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{200, 30});
        // The canvas takes over the backend, so this plain pointer is good only until the canvas
        // is freed. The log is copied out before that.
        TRecordingCanvasBackend* rec = backend.get();
        TCanvas* canvas = New<TCanvas>();
        canvas->SetBackend(std::move(backend));
        style->PaintAmount(canvas, Rect(0, 0, width, 20), blank, 1, decimals, amount);
        std::string log = rec->Log();
        canvas->Free();
        return log;
    }
    // The characters drawn, one per column ('.' for an empty one).
    static std::string Columns(const std::string& log)
    {
        // A character's x divided by the pitch of 11 gives its column: x = 80 falls in column 7,
        // counted from 0. Texts beyond the tenth column are ignored.
        std::string columns(10, '.');
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            int x = 0, y = 0;
            char ch = 0;
            if (std::sscanf(line.c_str(), "Text %d,%d \"%c\"", &x, &y, &ch) == 3 && x / 11 < 10)
                columns[static_cast<std::size_t>(x / 11)] = ch;
        }
        return columns;
    }
    // The colour of the line after column k (1-based, as a ledger counts).
    static std::string LineAfter(const std::string& log, int k)
    {
        const std::string prefix = "Line " + std::to_string(k * 11 - 1) + ",";
        std::istringstream in(log);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(prefix, 0) == 0)
                return line.substr(line.find('#'), 7);
        return "none";
    }
    TCurrencyStyle* style = nullptr;
};

TEST_F(MoneyPaintTest, DigitsFillTheColumnsFromTheRight)
{
    // The decimals take columns of their own and the point takes none: -1234.5 with 2 decimals
    // becomes "-123450", seven characters after three empty columns. Zero still shows its "000"
    // unless ZeroEmpty is set. The double nearest to 2.675 lies slightly below it, so 268 also
    // shows that the rounding does not simply follow the stored binary value.
    struct Case {
        double amount;
        int decimals;
        bool zeroEmpty;
        const char* columns;
    } cases[] = {
        {-1234.5, 2, false, "...-123450"},
        {12345678901.0, 2, false, "########.."}, // too long: "########.##", the point not drawn
        {0, 2, false, ".......000"},
        {0, 2, true, ".........."},
        {2.675, 2, false, ".......268"}, // rounded half away from zero
        {42, 0, false, "........42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        style->SetZeroEmpty(c.zeroEmpty);
        std::string columns = Columns(Paint(c.amount, c.decimals));
        // The long amount needs 11 whole digits and 2 decimals, more than ten columns hold, and
        // fills them with '#'. Its last two columns are masked here and checked on their own after
        // the loop.
        if (c.amount == 12345678901.0)
            columns = columns.substr(0, 8) + "..";
        EXPECT_EQ(columns, c.columns);
    }
    EXPECT_EQ(Columns(Paint(12345678901.0)).substr(8), "##");
}

TEST_F(MoneyPaintTest, SeparatorLinesMarkThousandsAndTheDecimalPoint)
{
    const std::string red = ColorLogText(clRed), green = ColorLogText(clGreen), silver = ColorLogText(clSilver);
    // With ten columns and 2 decimals the decimal line comes after column 10 - 2 = 8. The
    // thousands lines follow every three columns to its left, after 5 and 2, and the remaining
    // lines keep the plain grid colour.
    std::string log = Paint(1);
    EXPECT_EQ(LineAfter(log, 8), red);
    EXPECT_EQ(LineAfter(log, 2), green);
    EXPECT_EQ(LineAfter(log, 5), green);
    EXPECT_EQ(LineAfter(log, 9), silver);
    EXPECT_EQ(LineAfter(log, 7), silver);
    log = Paint(1, 0); // no decimals: no red line
    EXPECT_FALSE(Has(log, red)) << log;
    // Blank cells still show the lines.
    log = Paint(5, 2, true);
    EXPECT_EQ(Columns(log), "..........");
    EXPECT_EQ(LineAfter(log, 8), red);
}

TEST_F(MoneyPaintTest, NoColumnsPaintsOnlyTheBackground)
{
    // The column count now follows the cell width, and 3 pixels are too narrow for even one digit.
    style->SetFixColWidth(true);
    EXPECT_EQ(Columns(Paint(5, 2, false, 3)), "..........");
    style->SetFixColWidth(false);
    // The decimals must go to 0 first: DigitalNumber refuses a value below DecimalNumber, so with
    // 2 decimals the 0 would be ignored.
    style->SetDecimalNumber(0);
    style->SetDigitalNumber(0);
    EXPECT_EQ(style->DigitalNumber(), 0);
    const std::string log = Paint(5, 2);
    EXPECT_EQ(Columns(log), "..........");
    EXPECT_TRUE(Has(log, "FillRect 0,0,109,20")) << log;
}

TEST_F(MoneyPaintTest, OnlyListedFieldsArePaintedWithTheirDecimals)
{
    auto paintField = [&](const char* field) {
        auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{200, 30});
        TRecordingCanvasBackend* rec = backend.get();
        TCanvas* canvas = New<TCanvas>();
        canvas->SetBackend(std::move(backend));
        style->PaintField(canvas, Rect(0, 0, 109, 20), field, 7, 1, false);
        std::string columns = Columns(rec->Log());
        canvas->Free();
        return columns;
    };
    // Covers the forms of an entry: no decimals given, a name in other letter case, decimals above
    // the default, and decimals that are not a number. The first and the last fall back to
    // DecimalNumber, so 7 is drawn as "700"; with "=3" it is "7000".
    style->SetCurrencyNames("TB010;tb011=0;TB012=3;TB013=x");
    EXPECT_EQ(paintField("TB010"), ".......700");
    EXPECT_EQ(paintField("TB011"), ".........7");
    EXPECT_EQ(paintField("TB012"), "......7000");
    EXPECT_EQ(paintField("TB013"), ".......700");
    EXPECT_EQ(paintField("TB014"), "..........");
    // The list is still set, so this shows that the switch alone stops the painting.
    style->Set_Enabled(false);
    EXPECT_EQ(paintField("TB010"), "..........");
}

TEST_F(MoneyPaintTest, TheGridPaintsTheFieldsValueNotItsDisplayText)
{
    // The format would turn 1234.5 into a text like "1,234.50". The test looks for single digits
    // within quotes, which that text drawn in one piece would not contain. The cast needs AMOUNT
    // to be a float field.
    static_cast<TFloatField*>(cds->FieldByName("AMOUNT"))->SetDisplayFormat("#,##0.00");
    style->SetFixColWidth(true);
    style->SetCurrencyNames("AMOUNT");
    const std::string log = PaintLog(grid);
    // 1234.50 of the first record: its digits are drawn one by one.
    for (const char* digit : {"\"1\"", "\"2\"", "\"3\"", "\"4\"", "\"5\""})
        EXPECT_TRUE(Has(log, digit)) << digit << "\n" << log;
}

TEST_F(MoneyPaintTest, SettersKeepTheirRangesAndNotifyAsTheyShould)
{
    int changes = 0;
    style->OnChange = MakeEvent<void(TObject*)>([&](TObject*) { ++changes; });
    // DigitalNumber is 10 and the decimals must stay below it, so 10 itself is refused. A refused
    // value must leave the old one in place and raise no OnChange, which the count of 0 further
    // down confirms for all four calls.
    style->SetDecimalNumber(10); // not below DigitalNumber
    EXPECT_EQ(style->DecimalNumber(), 2);
    style->SetDigitalNumber(19);
    style->SetDigitalNumber(1); // below DecimalNumber
    EXPECT_EQ(style->DigitalNumber(), 10);
    style->SetMaxLength(-1);
    EXPECT_EQ(style->MaxLength(), 18);
    EXPECT_EQ(changes, 0);
    style->SetNegativeColor(clBlue); // only while the sample amount is negative
    EXPECT_EQ(changes, 0);
    // Makes the sample negative, so that the negative colour matters. The count of 1 after the
    // next setter covers both calls, which means that setting the sample itself does not notify.
    style->SetValue(-2);
    EXPECT_EQ(style->Value(), -2);
    style->SetNegativeColor(clBlue);
    EXPECT_EQ(changes, 1);
    style->SetCurrencyNames(";;"); // the same text
    EXPECT_EQ(changes, 1);
    // The test keeps ownership of this font and frees it at the end, as the setter copies it. The
    // size is taken over but the bold style is not.
    TFont* bold = New<TFont>();
    bold->SetStyle({fsBold});
    bold->SetSize(12);
    style->SetCurrencyFont(bold);
    EXPECT_TRUE(style->CurrencyFont()->Style().Empty());
    EXPECT_EQ(style->CurrencyFont()->Size(), 12);
    EXPECT_GT(style->ENGWidth(), 0);
    bold->Free();
}

// The Chinese digit is measured in a font whose average width is forced to
// (w + w div 2) div 2 of the digit width w: with the fixed test metrics a
// digit is 6 wide, so the forced width is 4 and the double-byte character 8.
TEST_F(DocumentGridTest, ChineseDigitIsMeasuredWithTheForcedAverageWidth)
{
    TCurrencyStyle* style = grid->CHNCurrencyFields();
    EXPECT_EQ(style->ENGWidth(), 6);
    EXPECT_EQ(style->CHNWidth(), 8);
    EXPECT_EQ(style->CHNHeight(), style->ENGHeight());
    // The forced width serves only the measuring; afterwards the font must be back at width 0, or
    // the amounts would be drawn with it.
    EXPECT_EQ(style->CurrencyFont()->Width(), 0);
}

} // namespace
} // namespace controlstest
