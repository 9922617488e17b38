/*
 * Lays a report sheet out in points on one A4 page size and draws the result as a PDF, as JPG or
 * GIF pictures, or into a bitmap. The constructor of TLayout does the measuring, wrapping and
 * paging; DrawPage then only draws what was stored, so the page breaks are the same in every
 * output. Each public function calls InitDisplay first and builds its own layout, as nothing of a
 * layout is kept between calls. Pictures go through PageImage, which scales the points to the
 * wanted resolution, and GIFs on through GifWriter. Output that cannot be written raises
 * EInOutError.
 */
#include "platform/display/Report.h"

#include "platform/display/Display.h"

#include "platform/rtl/Exceptions.h"
#include "platform/ui/core/Graphics.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>

namespace {

// The page in points (1/72 inch), with its margins; texts are sized in
// points too (a pixel of a 72-dpi page), so that the PDF and the pictures
// lay out alike.
constexpr qreal kPageWidth = 595;
constexpr qreal kPageHeight = 842;
constexpr qreal kMarginX = 36;
constexpr qreal kMarginTop = 30;
constexpr qreal kMarginBottom = 30;
// 595 - 2 * 36 = 523 points, the width that the columns, the head block and the footer share out.
constexpr qreal kWidth = kPageWidth - 2 * kMarginX;
constexpr int kTitleSize = 16;
constexpr int kTextSize = 9;
constexpr qreal kTitleHeight = 26;
constexpr qreal kLine = 13;   // the pitch of a text line
constexpr qreal kPadX = 3;    // a cell's room left and right of its text
constexpr qreal kPadY = 2;    // and above and below it
constexpr qreal kIndent = 18; // a row's lines under it stand in this far
constexpr int kHeadColumns = 3;
// Paginate keeps these 19 points free above the bottom margin: blocks end by 842 - 30 - 19 = 793,
// DrawPage's footer rule stands at 796 and the footer text starts at 799.
constexpr qreal kFooterHeight = kLine + 6;

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

QFont Font(int size)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // Pixels here are points, because DrawPage runs either at 72 dpi or under a painter scaled
    // from it.
    font.setPixelSize(size);
    // Unhinted, a text is as wide at every scale as it was measured.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// What texts are measured on.
const QPaintDevice* Measure()
{
    // One pixel is enough, since nothing is drawn on it; it only gives the font metrics a fixed
    // resolution, whatever the output is.
    static const QImage device(1, 1, QImage::Format_RGB32);
    return &device;
}

// A text broken into lines of at most a width: at word boundaries where it
// can, anywhere where a word is wider than the line.
struct TWrapped {
    QString Text;
    // Offsets into Text, so the two must stay together; DrawLines cuts the lines out again by
    // them.
    std::vector<std::pair<int, int>> Lines; // start and length of each line

    // Counts at least one line, so an empty text still takes 13 points; three lines take 39.
    qreal Height() const { return static_cast<qreal>(std::max<std::size_t>(1, Lines.size())) * kLine; }
};

TWrapped Wrap(const QString& text, const QFont& font, qreal width)
{
    TWrapped out{text, {}};
    QTextLayout layout(text, font, Measure());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it is set before the start and length
        // are read. The lower bound of 1 keeps the width positive when a column has no room left
        // beside its padding.
        line.setLineWidth(std::max<qreal>(1, width));
        out.Lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return out;
}

qreal TextWidth(const QString& text, const QFont& font) { return QFontMetricsF(font, Measure()).horizontalAdvance(text); }

// The narrowest a text may wrap to without breaking a word of it.
qreal WidestWord(const QString& text, const QFont& font)
{
    qreal widest = 0;
    // Only spaces part words here, so a Chinese sentence without spaces counts as one word;
    // SizeColumns limits what such a word can claim.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, TextWidth(word, font));
    return widest;
}

// Draws wrapped lines downwards from y, the top of the first line, not its baseline. The painter
// must already have the font the text was wrapped with. The width matters only with right set,
// where each line ends at x + width.
void DrawLines(QPainter& p, const TWrapped& w, qreal x, qreal y, qreal width = 0, bool right = false)
{
    const QFontMetricsF metrics(p.font(), Measure());
    // Centres the font's height in the line pitch: with a height of 11 and an ascent of 9 the
    // baseline lies (13 - 11) / 2 + 9 = 10 below the line's top.
    const qreal baseline = (kLine - metrics.height()) / 2 + metrics.ascent();
    for (std::size_t i = 0; i < w.Lines.size(); ++i) {
        // A wrapped line can keep the space it was broken at, which would push a right-aligned
        // line off its edge.
        const QString line = w.Text.mid(w.Lines[i].first, w.Lines[i].second).trimmed();
        const qreal at = right ? x + width - TextWidth(line, p.font()) : x;
        p.drawText(QPointF(at, y + static_cast<qreal>(i) * kLine + baseline), line);
    }
}

// One thing a page holds below its head: a table row, one of a row's lines
// under it, or one of the closing lines.
struct TBlock {
    enum Kind { Row, Detail, Closing } What = Row;
    std::size_t Index = 0; // the row (or closing line)
    std::size_t Line = 0;  // of the row's lines under it
    // Measured from the page's top edge and filled in by Paginate; the value a block is created
    // with is overwritten there.
    qreal Top = 0;
    qreal Height = 0;
};

// Where everything of a sheet goes.
struct TLayout {
    // Held by reference, so the sheet must outlive the layout; DrawPage still reads the title,
    // footer and page number from it.
    const TReportSheet& Sheet;
    QFont Text = Font(kTextSize);
    QFont Title = Font(kTitleSize);
    std::vector<qreal> Widths;        // of the columns
    std::vector<TWrapped> Titles;     // the columns' titles
    qreal TitleRow = 0;
    struct THeadCell {
        int Line = 0, Column = 0, Span = 1;
        TWrapped Text;
    };
    std::vector<THeadCell> HeadCells;
    std::vector<qreal> HeadLines;     // the height of each line of the head block
    qreal HeadHeight = 0;             // title, head block and table titles
    // By row, then column. RowHeights and Details run parallel to it, and a TBlock's Index selects
    // the same row in all three.
    std::vector<std::vector<TWrapped>> Cells;
    std::vector<qreal> RowHeights;
    std::vector<std::vector<TWrapped>> Details;
    std::vector<TWrapped> Closing;
    std::vector<std::vector<TBlock>> Pages;

    explicit TLayout(const TReportSheet& sheet) : Sheet(sheet)
    {
        // The order matters: LayHead adds up the TitleRow that SizeColumns finds, LayRows wraps to
        // its Widths, and Paginate needs the heights from both.
        SizeColumns();
        LayHead();
        LayRows();
        Paginate();
    }

    // A sheet without columns is laid out as having one, which keeps the divisions by the count
    // and the search for the widest column valid.
    std::size_t ColumnCount() const { return std::max<std::size_t>(1, Sheet.Columns.size()); }

    // Every column as wide as its widest text when they all fit; otherwise
    // the widest give way, down to their widest word (or to a character
    // when even that is too wide), and the rest of the room is shared by
    // the natural widths.
    void SizeColumns()
    {
        const std::size_t n = ColumnCount();
        std::vector<qreal> natural(n, 2 * kPadX + 8), least(n, 2 * kPadX + 8);
        auto measure = [&](std::size_t c, const std::string& text) {
            const QString t = Q(text);
            // The padding of 3 on both sides is taken off again before wrapping, so the extra
            // point remains as slack against rounding, which could otherwise wrap a text in a
            // column sized for it.
            natural[c] = std::max(natural[c], TextWidth(t, Text) + 2 * kPadX + 1);
            // A word claims at most 72 points: one of 300 gives a least width of 72 + 7 = 79 and
            // is broken inside the word if the column gets that narrow.
            least[c] = std::max(least[c], std::min(WidestWord(t, Text), 72.0) + 2 * kPadX + 1);
        };
        for (std::size_t c = 0; c < Sheet.Columns.size(); ++c)
            measure(c, Sheet.Columns[c]);
        // Cells beyond the last column have no width to affect and are passed over, here as in
        // LayRows.
        for (const TReportRow& row : Sheet.Rows)
            for (std::size_t c = 0; c < row.Cells.size() && c < n; ++c)
                measure(c, row.Cells[c]);
        qreal sumLeast = 0, sumNatural = 0;
        for (std::size_t c = 0; c < n; ++c) {
            sumLeast += least[c];
            sumNatural += natural[c];
        }
        // When even the least widths overflow the page, they all drop to one small value that
        // surely fits: 2 * 3 + 2 * 9 = 24 points, or an equal share if that is less. Thirty
        // columns get 523 / 30, about 17.4 each.
        if (sumLeast > kWidth)
            std::fill(least.begin(), least.end(), std::min(kWidth / static_cast<qreal>(n), 2 * kPadX + 2 * kTextSize));
        Widths = natural;
        if (sumNatural > kWidth) {
            // The cap that makes the columns fill the width exactly.
            qreal low = 0, high = *std::max_element(natural.begin(), natural.end());
            // Halving keeps the sum at low within the page width and closes in on the largest cap
            // that fits. With natural widths 100 and 600 and least widths of 50, the cap goes to
            // 423 and the columns become 100 and 423.
            for (int i = 0; i < 50; ++i) {
                const qreal cap = (low + high) / 2;
                qreal sum = 0;
                for (std::size_t c = 0; c < n; ++c)
                    sum += std::min(natural[c], std::max(cap, least[c]));
                (sum > kWidth ? high : low) = cap;
            }
            // Uses low rather than high, as low is the side whose sum does not exceed the page;
            // the small remainder is spread below.
            for (std::size_t c = 0; c < n; ++c)
                Widths[c] = std::min(natural[c], std::max(low, least[c]));
        }
        // Natural widths of 100 and 161.5 add up to 261.5, so both are doubled, to 200 and 323,
        // and the table fills the 523 points.
        qreal sum = 0;
        for (qreal w : Widths)
            sum += w;
        // What is left over widens every column by its share.
        if (sum < kWidth && sum > 0)
            for (qreal& w : Widths)
                w *= kWidth / sum;
        for (std::size_t c = 0; c < Sheet.Columns.size(); ++c) {
            // Titles are wrapped only now that the widths are final; the tallest one sets the
            // height of the title row.
            Titles.push_back(Wrap(Q(Sheet.Columns[c]), Text, Widths[c] - 2 * kPadX));
            TitleRow = std::max(TitleRow, Titles.back().Height() + 2 * kPadY);
        }
    }

    // The head block: captioned values side by side in three columns, each
    // taking as many columns as its text needs and wrapping past three.
    void LayHead()
    {
        const qreal column = kWidth / kHeadColumns;
        int line = 0, at = 0;
        for (const TReportField& f : Sheet.Head) {
            const QString text = Q(f.Caption) + QStringLiteral("：") + Q(f.Value);
            // A column is 523 / 3, about 174.3 points, so a text 200 wide needs ceil(207 / 174.3)
            // = 2 of them. A text wider than three columns is held to 3 and wraps.
            const int span =
                std::clamp(static_cast<int>(std::ceil((TextWidth(text, Text) + 2 * kPadX + 1) / column)), 1, kHeadColumns);
            // A field that does not fit in what is left of the line starts the next one, and the
            // columns left over stay blank. A line's first field always fits, since a span is at
            // most 3.
            if (at + span > kHeadColumns) {
                ++line;
                at = 0;
            }
            HeadCells.push_back({line, at, span, Wrap(text, Text, span * column - 2 * kPadX)});
            at += span;
        }
        // Without fields the head block has no lines at all; otherwise line is the index of the
        // last one. Each starts at the height of a single text line and grows with its tallest
        // cell.
        HeadLines.assign(HeadCells.empty() ? 0 : static_cast<std::size_t>(line) + 1, kLine + 2 * kPadY);
        for (const THeadCell& c : HeadCells)
            HeadLines[static_cast<std::size_t>(c.Line)] =
                std::max(HeadLines[static_cast<std::size_t>(c.Line)], c.Text.Height() + 2 * kPadY);
        qreal block = 0;
        for (qreal h : HeadLines)
            block += h;
        // DrawPage steps down by these same parts, the gap of 8 included, so a change here has to
        // be made there too.
        HeadHeight = kTitleHeight + block + 8 + TitleRow;
    }

    void LayRows()
    {
        for (const TReportRow& row : Sheet.Rows) {
            std::vector<TWrapped> cells;
            qreal height = kLine + 2 * kPadY;
            for (std::size_t c = 0; c < Widths.size(); ++c) {
                // A row with fewer cells than columns is filled up with empty texts, so every row
                // has one cell for each width.
                cells.push_back(Wrap(c < row.Cells.size() ? Q(row.Cells[c]) : QString(), Text, Widths[c] - 2 * kPadX));
                height = std::max(height, cells.back().Height() + 2 * kPadY);
            }
            Cells.push_back(std::move(cells));
            RowHeights.push_back(height);
            std::vector<TWrapped> details;
            // Lines under a row span the table instead of a column, so they wrap to the page width
            // less their indent and padding.
            for (const std::string& d : row.Details)
                details.push_back(Wrap(Q(d), Text, kWidth - kIndent - 2 * kPadX));
            Details.push_back(std::move(details));
        }
        for (const std::string& line : Sheet.Closing)
            Closing.push_back(Wrap(Q(line), Text, kWidth - 2 * kPadX));
    }

    // The rows go onto the pages in order, each page under the head; a
    // block that does not fit below the last starts the next page.
    void Paginate()
    {
        const qreal top = kMarginTop + HeadHeight;
        const qreal bottom = kPageHeight - kMarginBottom - kFooterHeight;
        // There is at least one page from the start, even for an empty sheet; DrawReportPage
        // relies on it when it clamps the page number.
        Pages.emplace_back();
        qreal y = top;
        auto place = [&](TBlock b, qreal gap = 0) {
            // A block too tall for any page is still placed when the page is empty; moving it on
            // would only leave blank pages behind.
            if (y + gap + b.Height > bottom && !Pages.back().empty()) {
                Pages.emplace_back();
                y = top;
                // The gap only sets a block off from the one above it, so it is dropped when the
                // block moves to the top of a new page.
                gap = 0;
            }
            b.Top = y + gap;
            y = b.Top + b.Height;
            Pages.back().push_back(b);
        };
        for (std::size_t r = 0; r < Cells.size(); ++r) {
            place({TBlock::Row, r, 0, 0, RowHeights[r]});
            // Each line under a row is a block of its own, so a row's lines may run on to the next
            // page, apart from the row.
            for (std::size_t d = 0; d < Details[r].size(); ++d)
                place({TBlock::Detail, r, d, 0, Details[r][d].Height() + 2 * kPadY});
        }
        // Only the first closing line gets the gap, 3 * 13 = 39 points below the table; the others
        // follow directly.
        for (std::size_t c = 0; c < Closing.size(); ++c)
            place({TBlock::Closing, c, 0, 0, Closing[c].Height() + 2 * kPadY}, c == 0 ? 3 * kLine : 0);
    }

    void DrawPage(QPainter& p, std::size_t page) const
    {
        p.setPen(QPen(Qt::black, 0.75));
        p.setFont(Title);
        p.drawText(QRectF(kMarginX, kMarginTop, kWidth, kTitleHeight), Qt::AlignHCenter | Qt::AlignVCenter, Q(Sheet.Title));
        p.setFont(Text);
        // From here y passes the title, the head lines, the gap and the column titles, and so ends
        // at the top that Paginate gave the first block.
        qreal y = kMarginTop + kTitleHeight;
        const qreal column = kWidth / kHeadColumns;
        std::vector<qreal> lineTops;
        for (qreal h : HeadLines) {
            lineTops.push_back(y);
            y += h;
        }
        for (const THeadCell& c : HeadCells)
            DrawLines(p, c.Text, kMarginX + c.Column * column + kPadX, lineTops[static_cast<std::size_t>(c.Line)] + kPadY);
        y += 8;
        // The table's titles, then its rows; the column rules stand over
        // the titles and the rows, the lines under a row span the table.
        const qreal left = kMarginX, right = kMarginX + kWidth;
        auto rules = [&](qreal from, qreal to) {
            // Draws only the rules between columns; the outer edges are drawn last, in one stroke
            // each over the whole table.
            qreal x = left;
            for (std::size_t c = 0; c + 1 < Widths.size(); ++c) {
                x += Widths[c];
                p.drawLine(QPointF(x, from), QPointF(x, to));
            }
        };
        auto cells = [&](const std::vector<TWrapped>& texts, qreal top) {
            qreal x = left;
            for (std::size_t c = 0; c < texts.size() && c < Widths.size(); ++c) {
                DrawLines(p, texts[c], x + kPadX, top + kPadY);
                x += Widths[c];
            }
        };
        const qreal tableTop = y;
        p.drawLine(QPointF(left, y), QPointF(right, y));
        cells(Titles, y);
        rules(y, y + TitleRow);
        y += TitleRow;
        p.drawLine(QPointF(left, y), QPointF(right, y));
        const std::vector<TBlock>& blocks = Pages[page];
        qreal tableBottom = y;
        for (const TBlock& b : blocks) {
            switch (b.What) {
            case TBlock::Row:
                // The first block needs no rule above it, as the line under the titles already
                // lies there.
                if (&b != &blocks.front())
                    p.drawLine(QPointF(left, b.Top), QPointF(right, b.Top));
                cells(Cells[b.Index], b.Top);
                rules(b.Top, b.Top + b.Height);
                tableBottom = b.Top + b.Height;
                break;
            case TBlock::Detail:
                DrawLines(p, Details[b.Index][b.Line], left + kIndent + kPadX, b.Top + kPadY);
                // The frame grows with rows and their lines but not with closing lines, which
                // therefore stand below the table. On a page with closing lines only, it surrounds
                // just the titles.
                tableBottom = b.Top + b.Height;
                break;
            case TBlock::Closing:
                DrawLines(p, Closing[b.Index], left + kPadX, b.Top + kPadY);
                break;
            }
        }
        // The frame comes after the blocks because its lower edge is known only then.
        p.drawLine(QPointF(left, tableBottom), QPointF(right, tableBottom));
        p.drawLine(QPointF(left, tableTop), QPointF(left, tableBottom));
        p.drawLine(QPointF(right, tableTop), QPointF(right, tableBottom));
        const qreal footer = kPageHeight - kMarginBottom - kLine;
        p.drawLine(QPointF(left, footer - 3), QPointF(right, footer - 3));
        DrawLines(p, Wrap(Q(Sheet.Footer), Text, kWidth / 2), left, footer);
        // The sheet's text carries numbered place markers: the lowest takes the page, counted from
        // 1, the next the total, so "%1/%2" gives "2/5" on the second of five pages.
        DrawLines(p, Wrap(Q(Sheet.PageNumber).arg(page + 1).arg(Pages.size()), Text, kWidth / 2),
            left + kWidth / 2, footer, kWidth / 2, true);
    }
};

QImage PageImage(const TLayout& layout, std::size_t page, int dpi)
{
    // At 150 dpi the scale is 2.083 and the image 1239 by 1754 pixels, fractions cut off. The
    // lower bound keeps the scale above zero.
    const double scale = std::max(1, dpi) / 72.0;
    QImage image(static_cast<int>(kPageWidth * scale), static_cast<int>(kPageHeight * scale), QImage::Format_ARGB32);
    image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    layout.DrawPage(p, page);
    return image;
}

// GIF87a of an 8-bit grey image, LZW-coded (the format's own compression).
class GifWriter {
public:
    // The file stays the caller's: SaveGif opens and closes it.
    explicit GifWriter(std::FILE* f) : m_f(f) {}

    bool Write(const QImage& grey)
    {
        const auto w = static_cast<std::uint16_t>(grey.width()), h = static_cast<std::uint16_t>(grey.height());
        Bytes("GIF87a", 6);
        Word(w);
        Word(h);
        Byte(0xF7); // global colour table of 256 entries
        Byte(0);
        Byte(0);
        // Entry i is the grey (i, i, i), so a pixel's grey value serves directly as its colour
        // index.
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                Byte(static_cast<std::uint8_t>(i));
        Byte(0x2C);
        Word(0);
        Word(0);
        Word(w);
        Word(h);
        Byte(0);
        Byte(8); // minimum code size
        Lzw(grey);
        Byte(0x3B);
        // The error flag stays set once a write fails, so this one test covers all the unchecked
        // writes before it.
        return std::ferror(m_f) == 0;
    }

private:
    void Byte(std::uint8_t b) { std::fputc(b, m_f); }
    void Bytes(const char* s, std::size_t n) { std::fwrite(s, 1, n, m_f); }
    void Word(std::uint16_t v)
    {
        // Low byte first, as GIF wants it: 1239 is 0x04D7 and goes out as D7, 04.
        Byte(static_cast<std::uint8_t>(v & 0xFF));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void Code(int code)
    {
        // Codes are packed from the lowest bit up. Clear, 256 in nine bits, gives one byte 0x00
        // and leaves a single 1 bit, above which the next code is put. At most 7 bits wait, so
        // with a 12-bit code 19 of the 32 are used.
        m_bits |= static_cast<std::uint32_t>(code) << m_bitCount;
        m_bitCount += m_codeSize;
        while (m_bitCount >= 8) {
            Packed(static_cast<std::uint8_t>(m_bits & 0xFF));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }
    void Packed(std::uint8_t b)
    {
        m_block[m_blockSize++] = b;
        // A data block's length is stored in one byte, so 255 bytes is the most it can hold.
        if (m_blockSize == 255)
            Flush();
    }
    void Flush()
    {
        // An empty block must not be written here, because a length of zero marks the end of the
        // picture data.
        if (m_blockSize == 0)
            return;
        Byte(static_cast<std::uint8_t>(m_blockSize));
        std::fwrite(m_block, 1, static_cast<std::size_t>(m_blockSize), m_f);
        m_blockSize = 0;
    }
    void Lzw(const QImage& grey)
    {
        constexpr int kClear = 256, kEnd = 257;
        // Maps a known run's code and the grey value after it to the longer run's code. Four
        // pixels of 255 go out as 256 (clear), 255, 258, 255, 257 (end), where 258 stands for two
        // of them.
        std::map<std::pair<int, int>, int> table;
        int nextCode = kEnd + 1;
        m_codeSize = 9;
        Code(kClear);
        // Means no run has begun. The run carries over from one row to the next, as the format
        // codes the pixels as one stream.
        int prefix = -1;
        for (int y = 0; y < grey.height(); ++y) {
            const uchar* line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                const int c = line[x];
                if (prefix < 0) {
                    prefix = c;
                    continue;
                }
                auto found = table.find({prefix, c});
                if (found != table.end()) {
                    prefix = found->second;
                    continue;
                }
                Code(prefix);
                // All 12-bit codes are taken, so the table starts afresh. The clear code still
                // goes out in 12 bits, and only then does the size return to 9, in step with the
                // reader.
                if (nextCode == 4096) {
                    Code(kClear);
                    table.clear();
                    nextCode = kEnd + 1;
                    m_codeSize = 9;
                } else {
                    table[{prefix, c}] = nextCode++;
                    // The size grows once a code needing the extra bit exists: when nextCode is
                    // 513, code 512 has just been given out and takes ten bits, while at 512 the
                    // highest code, 511, still fits nine. A reader switches at the same point, so
                    // growing earlier or later would garble the rest.
                    if (nextCode > (1 << m_codeSize) && m_codeSize < 12)
                        ++m_codeSize;
                }
                // The pixel that ended the run is not in the code just sent, so it begins the next
                // run.
                prefix = c;
            }
        }
        if (prefix >= 0)
            Code(prefix);
        Code(kEnd);
        // The last bits go out as a byte filled up with zeros; Flush then writes the block that is
        // not yet full.
        if (m_bitCount > 0)
            Packed(static_cast<std::uint8_t>(m_bits & 0xFF));
        Flush();
        Byte(0);
    }

    std::FILE* m_f;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_codeSize = 9;
    std::uint8_t m_block[255] = {};
    int m_blockSize = 0;
};

void SaveGif(const QImage& page, const std::string& file)
{
    std::FILE* f = std::fopen(file.c_str(), "wb");
    const bool written = f && GifWriter(f).Write(page.convertToFormat(QImage::Format_Grayscale8));
    // The file is closed even after a failed write. A failing close counts as an error too, since
    // buffered data may reach the disk only then.
    if (f && std::fclose(f) != 0)
        throw EInOutError(AnsiString("Cannot write the picture " + file));
    if (!written)
        throw EInOutError(AnsiString("Cannot write the picture " + file));
}

} // namespace

int ReportPageCount(const TReportSheet& sheet)
{
    InitDisplay();
    // Takes a complete layout, as the count comes out of Paginate; it is at least 1, even for a
    // sheet without rows.
    return static_cast<int>(TLayout(sheet).Pages.size());
}

int WriteReportPdf(const TReportSheet& sheet, const std::string& path)
{
    InitDisplay();
    const TLayout layout(sheet);
    {
        QPdfWriter writer(Q(path));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // The layout has its own margins, and with 72 units to the inch its points are the
        // writer's units, so DrawPage needs no scaling here.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setTitle(Q(sheet.Title));
        QPainter p;
        if (!p.begin(&writer))
            throw EInOutError(AnsiString("Cannot write the report " + path));
        for (std::size_t page = 0; page < layout.Pages.size(); ++page) {
            // The writer begins with a page open, so a new one is asked for only between pages.
            if (page > 0)
                writer.newPage();
            layout.DrawPage(p, page);
        }
        if (!p.end())
            throw EInOutError(AnsiString("Cannot write the report " + path));
    }
    // The scope above has ended the painter and the writer by now; opening the file again confirms
    // that it exists and can be read.
    std::FILE* check = std::fopen(path.c_str(), "rb");
    if (!check)
        throw EInOutError(AnsiString("Cannot write the report " + path));
    std::fclose(check);
    return static_cast<int>(layout.Pages.size());
}

std::vector<std::string> WriteReportImages(const TReportSheet& sheet, const std::string& stem, bool jpg, int dpi)
{
    InitDisplay();
    const TLayout layout(sheet);
    std::vector<std::string> files;
    for (std::size_t page = 0; page < layout.Pages.size(); ++page) {
        const QImage image = PageImage(layout, page, dpi).convertToFormat(QImage::Format_RGB32);
        // The first page has the plain name and later ones are numbered from 2: R.JPG, R_2.JPG,
        // R_3.JPG. If a page fails, the pictures already written stay on the disk.
        const std::string file = stem + (page == 0 ? std::string() : "_" + std::to_string(page + 1)) + (jpg ? ".JPG" : ".GIF");
        if (jpg) {
            if (!image.save(Q(file), "JPG"))
                throw EInOutError(AnsiString("Cannot write the picture " + file));
        } else {
            SaveGif(image, file);
        }
        files.push_back(file);
    }
    return files;
}

void DrawReportPage(const TReportSheet& sheet, int page, int dpi, TBitmap* into)
{
    InitDisplay();
    const TLayout layout(sheet);
    // The page counts from 0, and one out of range becomes the nearest that exists: with three
    // pages, 7 shows the last and -1 the first.
    const std::size_t at = static_cast<std::size_t>(std::clamp(page, 0, static_cast<int>(layout.Pages.size()) - 1));
    const QImage image = PageImage(layout, at, dpi);
    // The size is set before the pixels are copied, because the copy fills width times height
    // pixels of the bitmap, with rows exactly one width apart.
    into->SetSize(image.width(), image.height());
    // Both keep a pixel as 0xAARRGGBB.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(into->Data() + static_cast<std::ptrdiff_t>(y) * image.width(), image.constScanLine(y),
            static_cast<std::size_t>(image.width()) * 4);
}
