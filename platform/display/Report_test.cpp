// The report's pages as PDF and pictures, read back with Qt's own readers.
#include "platform/display/Report.h"

#include "platform/display/Display.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TReportSheet Sheet(int rows)
{
    TReportSheet s;
    s.Title = "进货检验单";
    s.Head = {{"单号", "20240009"}};
    s.Columns = {"检验项目", "判定"};
    for (int i = 0; i < rows; ++i)
        s.Rows.push_back({{"Q" + std::to_string(i), "允收"}, {}});
    return s;
}

TEST(Report, PicturesAreOnePerPageAndDecodeToTheDrawnPage)
{
    const fs::path dir = fs::temp_directory_path() / ("kw-report-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (bool jpg : {true, false}) {
        const auto files = WriteReportImages(Sheet(60), (dir / "A").string(), jpg, 96);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(fs::path(files[1]).filename().string(), jpg ? "A_2.JPG" : "A_2.GIF");
        QImage page(QString::fromStdString(files[0]));
        ASSERT_FALSE(page.isNull()) << files[0];
        EXPECT_EQ(page.width(), 595 * 96 / 72);
        // Text was drawn: not every pixel is white.
        bool ink = false;
        for (int y = 0; y < page.height() && !ink; ++y)
            for (int x = 0; x < page.width() && !ink; ++x)
                ink = qGray(page.pixel(x, y)) < 128;
        EXPECT_TRUE(ink);
    }
    EXPECT_EQ(WriteReportPdf(Sheet(60), (dir / "r.pdf").string()), 2);
    EXPECT_EQ(WriteReportPdf(Sheet(0), (dir / "r.pdf").string()), 1);
    fs::remove_all(dir);
}

} // namespace
