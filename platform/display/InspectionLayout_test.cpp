// A form laid out as the inspection document form is (tool bar, page
// control with labelled edits and a string grid, tab set, status bar),
// rendered to a PNG with real fonts.

#include "platform/display/Display.h"
#include "platform/rtl/TempFolderTesting_test.h"

#include "platform/ui/comctrls/ComCtrls.h"
#include "platform/ui/grids/Grids.h"
#include "platform/ui/stdctrls/StdCtrls.h"
#include "platform/ui/comctrls/Tabs.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Builds one form with fixed coordinates, paints it to an image file and checks sample points of
// that picture, so a layout or painting fault shows as a wrong pixel. Create makes the whole
// control tree, and the form keeps pointers to the controls the test looks at. At turns a point
// inside a control into a picture point, where DarkIn counts text pixels and Rgb gives the
// expected face colour. The form has to be shown and rendered before a pixel is read, and the
// sample points depend on the sizes set in Create.
class TLayoutForm : public TForm {
    KW_CLASS(TLayoutForm, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetBounds(0, 0, 640, 420);
        SetCaption(GB("来料检验单"));
        SetColor(clBtnFace);
        Font()->SetName(GB("宋体"));
        Font()->SetHeight(-12);
        Font()->SetCharset(GB2312_CHARSET);

        toolBar = Make<TToolBar>(this, "ToolBar1");
        toolBar->SetShowCaptions(true);
        toolBar->SetButtonWidth(48);
        toolBar->SetButtonHeight(36);
        toolBar->SetHeight(40);
        for (const char* caption : {"新增", "修改", "删除", "查询"}) {
            auto* b = Make<TToolButton>(toolBar, "");
            b->SetCaption(GB(caption));
        }
        toolBar->SetAlign(alTop);

        statusBar = Make<TStatusBar>(this, "StatusBar1");
        statusBar->Panels()->Add()->SetText(GB("浏览"));
        statusBar->Panels()->Items(0)->SetWidth(120);
        statusBar->Panels()->Add()->SetText(GB("共 3 笔"));
        statusBar->SetAlign(alBottom);

        pages = Make<TPageControl>(this, "ExtPageControl1");
        pages->SetAlign(alClient);
        head = New<TTabSheet>(this);
        head->SetCaption(GB("单头"));
        head->SetPageControl(pages);
        auto* body = New<TTabSheet>(this);
        body->SetCaption(GB("单身"));
        body->SetPageControl(pages);

        const char* labels[] = {"检验单号", "品号", "供应商", "检验日期"};
        for (int i = 0; i < 4; ++i) {
            // Two columns 300 apart and two rows 30 apart: i = 3 gives left 308 and top 42, so its
            // label sits at (308, 46) and its edit at (378, 42).
            int left = 8 + (i % 2) * 300;
            int top = 12 + (i / 2) * 30;
            auto* label = Make<TLabel>(head, "");
            label->SetCaption(GB(labels[i]));
            label->SetBounds(left, top + 4, 64, 13);
            edits[i] = Make<TEdit>(head, "");
            edits[i]->SetBounds(left + 70, top, 200, 21);
            edits[i]->SetColor(clWindow); // the window colour, not the page's
            label->SetFocusControl(edits[i]);
        }
        edits[0]->SetText("IQC20240305001");
        edits[1]->SetText("A-1001");

        grid = Make<TStringGrid>(head, "gdBody1");
        // Ends at y = 226, exactly where the tab set begins, so the tabs hang from the grid's
        // lower edge.
        grid->SetBounds(8, 76, 600, 150);
        grid->SetColCount(4);
        grid->SetRowCount(4);
        grid->SetDefaultRowHeight(20);
        const char* titles[] = {"序号", "检验项目", "标准", "结果"};
        const char* rows[][4] = {{"1", "外观", "无刮伤", "Y"}, {"2", "尺寸", "10±0.1", "Y"}, {"3", "硬度", "HRC 45", "N"}};
        for (int c = 0; c < 4; ++c) {
            grid->SetCells(c, 0, GB(titles[c]));
            // Row 0 holds the titles, so data row r goes to grid row r + 1; three data rows fill
            // the four rows.
            for (int r = 0; r < 3; ++r)
                grid->SetCells(c, r + 1, GB(rows[r][c]));
        }
        // Column 1 spans about x = 40 to 200 and column 2 about 200 to 400; the test picks its
        // cells by these ranges.
        grid->SetColWidths(0, 40);
        grid->SetColWidths(1, 160);
        grid->SetColWidths(2, 200);
        tabSet = Make<TTabSet>(head, "TabSet1");
        tabSet->SetBounds(8, 226, 600, 21);
        tabSet->Tabs()->SetText(GB("计数\r\n计量-数值\r\n计量-文字"));
        tabSet->SetTabIndex(0);
    }

    template<typename T>
    T* Make(TWinControl* parent, const char* name)
    {
        T* c = New<T>(this);
        // An empty name leaves the component unnamed, so the buttons, labels and edits can share
        // the form as owner without distinct names.
        if (*name)
            c->SetName(name);
        c->SetParent(parent);
        return c;
    }

    // A point of a control as a point of the picture (4-pixel frame,
    // 19-pixel caption bar).
    TPoint At(TControl* control, int x, int y) const
    {
        TPoint p = ScreenToClient(control->ClientToScreen({x, y}));
        // The picture includes the frame, the client area does not: client point (0, 0) is picture
        // point (4, 23), 23 being 4 + 19.
        return {p.X + 4, p.Y + 23};
    }

    TToolBar* toolBar = nullptr;
    TStatusBar* statusBar = nullptr;
    TPageControl* pages = nullptr;
    TTabSheet* head = nullptr;
    TEdit* edits[4] = {};
    TStringGrid* grid = nullptr;
    TTabSet* tabSet = nullptr;
};

QRgb Rgb(TColor c)
{
    // System colours such as clWindow are symbolic values; they must be resolved before their red,
    // green and blue parts mean anything.
    c = ColorToRGB(c);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Dark pixels (text) in a rectangle of the picture.
int DarkIn(const QImage& image, TPoint from, TPoint to)
{
    int n = 0;
    // The right and bottom edges are excluded, and the rectangle must lie inside the picture,
    // since nothing clips it.
    for (int y = from.Y; y < to.Y; ++y)
        for (int x = from.X; x < to.X; ++x) {
            QRgb px = image.pixel(x, y);
            // All three channels must be below 100, so grey faces and strongly coloured areas add
            // nothing; the comparison adds 0 or 1.
            n += qRed(px) < 100 && qGreen(px) < 100 && qBlue(px) < 100;
        }
    return n;
}

TEST(InspectionLayout, RendersToolBarPagesEditsGridTabsAndStatusBar)
{
    InitDisplay();
    auto* f = New<TLayoutForm>(Application);
    f->Show();
    testing_rtl::TTempFolder folder;
    std::string file = (folder.Path() / "kw_inspection_layout.png").string();
    RenderToPng(f, file.c_str());
    QImage png(QString::fromStdString(file));
    // A file that fails to load gives an empty image of another size, so the test stops here
    // before any pixel is read.
    ASSERT_EQ(png.size(), QSize(640, 420));

    // Bars at the top and bottom, the page control between them.
    EXPECT_GT(DarkIn(png, f->At(f->toolBar, 0, 0), f->At(f->toolBar, 200, 40)), 40) << "button captions";
    EXPECT_EQ(f->statusBar->Top() + f->statusBar->Height(), f->ClientHeight());
    EXPECT_GT(DarkIn(png, f->At(f->statusBar, 0, 0), f->At(f->statusBar, 120, 19)), 20) << "the first panel's text";
    EXPECT_EQ(f->pages->Top(), f->toolBar->Height());

    // Labelled edits: the label's text, the edit's white face with its text.
    EXPECT_GT(DarkIn(png, f->At(f->head, 8, 14), f->At(f->head, 72, 30)), 20);
    // Edit 2 is given no text, so a point well inside it shows the bare face.
    TPoint editFace = f->At(f->edits[2], 150, 10);
    EXPECT_EQ(png.pixel(editFace.X, editFace.Y), Rgb(clWindow));
    EXPECT_GT(DarkIn(png, f->At(f->edits[0], 2, 2), f->At(f->edits[0], 120, 19)), 20);

    // The grid: grey titles with text, white cells, the current cell highlighted.
    TPoint title = f->At(f->grid, 150, 3);
    EXPECT_EQ(png.pixel(title.X, title.Y), Rgb(clBtnFace));
    // Starts at x = 41, past the 40-pixel first column, so only the second column's title is
    // counted.
    EXPECT_GT(DarkIn(png, f->At(f->grid, 41, 0), f->At(f->grid, 200, 20)), 20);
    // Column 2, first data row: far enough right to miss its short text.
    TPoint cell = f->At(f->grid, 300, 30);
    EXPECT_EQ(png.pixel(cell.X, cell.Y), Rgb(clWindow));
    // Column 1, row 1 is the first cell outside the titles, and the grid's starting selection, as
    // no cell is selected in Create.
    TPoint current = f->At(f->grid, 150, 30);
    EXPECT_EQ(png.pixel(current.X, current.Y), Rgb(clHighlight));
    // Four rows of 20 end near y = 80, while the grid is 150 high, so y = 140 lies in the empty
    // part.
    TPoint below = f->At(f->grid, 300, 140);
    EXPECT_EQ(png.pixel(below.X, below.Y), Rgb(clWindow)) << "below the last row";

    // The tab set's first tab text.
    EXPECT_GT(DarkIn(png, f->At(f->tabSet, 0, 0), f->At(f->tabSet, 60, 21)), 10);

    // KW_KEEP_PNG=1 keeps a copy in the working folder, for a look.
    if (std::getenv("KW_KEEP_PNG"))
        std::filesystem::copy_file(file, "kw_inspection_layout.png", std::filesystem::copy_options::overwrite_existing);
    f->Free();
}

} // namespace
