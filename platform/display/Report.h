#pragma once
// A printed report: a title and a head block of captioned values, a table
// of rows (each with lines under it that span the table), closing lines
// after the table and a footer, laid out on A4 pages and written as a PDF
// file, as one picture a page, or drawn into a bitmap for a preview.
//
// The title, the head block and the table's titles stand on every page; the
// rows run on over as many pages as they need, a row's lines under it after
// it; the footer and "第 n/m 页" close every page. Columns take the width
// of their texts; when the table is wider than the page the widest columns
// give way and their texts wrap onto more lines, so no text is ever cut.
// Texts are UTF-8. Qt stays behind this header.
//
//   TReportSheet sheet;  // Title, Head, Columns, Rows, Closing, Footer
//   int pages = WriteReportPdf(sheet, "/home/u/report.pdf");
//   std::vector<std::string> files = WriteReportImages(sheet, "/tmp/A-1", true, 96);

#include <string>
#include <vector>

class TBitmap;

// A head value under its caption.
struct TReportField {
    std::string Caption;
    std::string Value;
};

// A table row, and the lines under it that span the whole table.
struct TReportRow {
    std::vector<std::string> Cells;
    std::vector<std::string> Details;
};

struct TReportSheet {
    std::string Title;
    std::vector<TReportField> Head;
    std::vector<std::string> Columns;
    std::vector<TReportRow> Rows;
    std::vector<std::string> Closing;
    std::string Footer;
    // The page number after the footer: %1 the page, %2 the pages.
    std::string PageNumber = "第 %1/%2 页";
};

// The number of pages the sheet takes.
int ReportPageCount(const TReportSheet& sheet);

// Writes the sheet as a PDF file and answers its number of pages; raises
// EInOutError when the file cannot be written.
int WriteReportPdf(const TReportSheet& sheet, const std::string& path);

// Writes one picture a page at dpi dots an inch, as JPG (jpg) or GIF:
// stem + ".JPG" for the first page and stem + "_<n>.JPG" for page n after
// it (".GIF" likewise). Answers the files in page order; raises EInOutError
// when one cannot be written.
std::vector<std::string> WriteReportImages(const TReportSheet& sheet, const std::string& stem, bool jpg, int dpi);

// Draws page `page` (from 0) at dpi dots an inch into the bitmap, which
// takes the page's size.
void DrawReportPage(const TReportSheet& sheet, int page, int dpi, TBitmap* into);
