#pragma once
// A printed report: a title, head lines and a table of rows, laid out on A4
// pages (the rows run on over as many pages as they need, the table's
// titles repeated on each) and written as a PDF file or as one picture a
// page. Texts are UTF-8. Qt stays behind this header.
//
//   TReportSheet sheet;  // Title, HeadLines, Columns, Rows, Footer
//   int pages = WriteReportPdf(sheet, "/home/u/report.pdf");
//   std::vector<std::string> files = WriteReportImages(sheet, "/tmp/A-1", true, 96);

#include <string>
#include <vector>

struct TReportSheet {
    std::string Title;
    std::vector<std::string> HeadLines;
    std::vector<std::string> Columns;
    std::vector<std::vector<std::string>> Rows;
    std::string Footer;
};

// Writes the sheet as a PDF file and answers its number of pages; raises
// EInOutError when the file cannot be written.
int WriteReportPdf(const TReportSheet& sheet, const std::string& path);

// Writes one picture a page at dpi dots an inch, as JPG (jpg) or GIF:
// stem + ".JPG" for the first page and stem + "_<n>.JPG" for page n after
// it (".GIF" likewise). Answers the files in page order; raises EInOutError
// when one cannot be written.
std::vector<std::string> WriteReportImages(const TReportSheet& sheet, const std::string& stem, bool jpg, int dpi);
