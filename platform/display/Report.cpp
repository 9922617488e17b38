#include "platform/display/Report.h"

#include "platform/display/Display.h"

#include "platform/rtl/Exceptions.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

namespace {

// The page in points (1/72 inch), with its margin.
constexpr int kPageWidth = 595;
constexpr int kPageHeight = 842;
constexpr int kMargin = 40;
constexpr int kTitleSize = 16;
constexpr int kTextSize = 9;
constexpr int kLinePitch = 16;

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// How many table rows fit on the first page and on each page after it.
int RowsOnPage(const TReportSheet& sheet, int page)
{
    const int usable = kPageHeight - 2 * kMargin - 2 * kLinePitch; // table titles and footer
    const int head = page == 0 ? 2 * kLinePitch + static_cast<int>(sheet.HeadLines.size()) * kLinePitch : kLinePitch;
    return std::max(1, (usable - head) / kLinePitch);
}

int PageCount(const TReportSheet& sheet)
{
    int pages = 1;
    for (int left = static_cast<int>(sheet.Rows.size()) - RowsOnPage(sheet, 0); left > 0; ++pages)
        left -= RowsOnPage(sheet, pages);
    return pages;
}

// Draws page `page` (from 0) of the sheet in points; first is the index of
// its first row.
void DrawPage(QPainter& p, const TReportSheet& sheet, int page, int pages, std::size_t& next)
{
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    int y = kMargin;
    if (page == 0) {
        font.setPointSize(kTitleSize);
        p.setFont(font);
        p.drawText(QRect(kMargin, y, kPageWidth - 2 * kMargin, 2 * kLinePitch), Qt::AlignHCenter | Qt::AlignVCenter,
            Q(sheet.Title));
        y += 2 * kLinePitch;
    }
    font.setPointSize(kTextSize);
    p.setFont(font);
    if (page == 0)
        for (const std::string& line : sheet.HeadLines) {
            p.drawText(QPoint(kMargin, y + kLinePitch - 4), Q(line));
            y += kLinePitch;
        }
    // The columns share the width evenly; a cell too long is cut.
    const int columns = std::max<int>(1, static_cast<int>(sheet.Columns.size()));
    const int width = (kPageWidth - 2 * kMargin) / columns;
    auto row = [&](const std::vector<std::string>& cells) {
        for (int c = 0; c < columns && c < static_cast<int>(cells.size()); ++c)
            p.drawText(QRect(kMargin + c * width + 2, y, width - 4, kLinePitch), Qt::AlignLeft | Qt::AlignVCenter,
                p.fontMetrics().elidedText(Q(cells[static_cast<std::size_t>(c)]), Qt::ElideRight, width - 4));
        y += kLinePitch;
        p.drawLine(kMargin, y, kPageWidth - kMargin, y);
    };
    p.drawLine(kMargin, y, kPageWidth - kMargin, y);
    row(sheet.Columns);
    for (int n = RowsOnPage(sheet, page); n > 0 && next < sheet.Rows.size(); --n)
        row(sheet.Rows[next++]);
    const QString footer = Q(sheet.Footer) + QStringLiteral("    %1/%2").arg(page + 1).arg(pages);
    p.drawText(QRect(kMargin, kPageHeight - kMargin - kLinePitch, kPageWidth - 2 * kMargin, kLinePitch),
        Qt::AlignRight | Qt::AlignVCenter, footer);
}

// GIF87a of an 8-bit grey image, LZW-coded (the format's own compression).
class GifWriter {
public:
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
        return std::ferror(m_f) == 0;
    }

private:
    void Byte(std::uint8_t b) { std::fputc(b, m_f); }
    void Bytes(const char* s, std::size_t n) { std::fwrite(s, 1, n, m_f); }
    void Word(std::uint16_t v)
    {
        Byte(static_cast<std::uint8_t>(v & 0xFF));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void Code(int code)
    {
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
        if (m_blockSize == 255)
            Flush();
    }
    void Flush()
    {
        if (m_blockSize == 0)
            return;
        Byte(static_cast<std::uint8_t>(m_blockSize));
        std::fwrite(m_block, 1, static_cast<std::size_t>(m_blockSize), m_f);
        m_blockSize = 0;
    }
    void Lzw(const QImage& grey)
    {
        constexpr int kClear = 256, kEnd = 257;
        std::map<std::pair<int, int>, int> table;
        int nextCode = kEnd + 1;
        m_codeSize = 9;
        Code(kClear);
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
                if (nextCode == 4096) {
                    Code(kClear);
                    table.clear();
                    nextCode = kEnd + 1;
                    m_codeSize = 9;
                } else {
                    table[{prefix, c}] = nextCode++;
                    if (nextCode > (1 << m_codeSize) && m_codeSize < 12)
                        ++m_codeSize;
                }
                prefix = c;
            }
        }
        if (prefix >= 0)
            Code(prefix);
        Code(kEnd);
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
    if (f && std::fclose(f) != 0)
        throw EInOutError(AnsiString("Cannot write the picture " + file));
    if (!written)
        throw EInOutError(AnsiString("Cannot write the picture " + file));
}

} // namespace

int WriteReportPdf(const TReportSheet& sheet, const std::string& path)
{
    InitDisplay();
    const int pages = PageCount(sheet);
    {
        QPdfWriter writer(Q(path));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        writer.setTitle(Q(sheet.Title));
        QPainter p;
        if (!p.begin(&writer))
            throw EInOutError(AnsiString("Cannot write the report " + path));
        std::size_t next = 0;
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            DrawPage(p, sheet, page, pages, next);
        }
        p.end();
    }
    std::FILE* check = std::fopen(path.c_str(), "rb");
    if (!check)
        throw EInOutError(AnsiString("Cannot write the report " + path));
    std::fclose(check);
    return pages;
}

std::vector<std::string> WriteReportImages(const TReportSheet& sheet, const std::string& stem, bool jpg, int dpi)
{
    InitDisplay();
    const int pages = PageCount(sheet);
    const double scale = std::max(1, dpi) / 72.0;
    std::vector<std::string> files;
    std::size_t next = 0;
    for (int page = 0; page < pages; ++page) {
        QImage image(static_cast<int>(kPageWidth * scale), static_cast<int>(kPageHeight * scale), QImage::Format_RGB32);
        image.setDotsPerMeterX(static_cast<int>(dpi / 0.0254));
        image.setDotsPerMeterY(static_cast<int>(dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.scale(scale, scale);
            DrawPage(p, sheet, page, pages, next);
        }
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
