// A document form built from the control library: labelled look-up edits,
// check boxes, an extended page control with an attached label and a
// document grid over a client data set. It is rendered to a PNG whose
// pixels are checked, and it answers F2 (the key, and the look-up button's
// request) with the work center's look-up window over the demo database.
#include "controls/BtChkBox.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/QvzEdit.h"

#include "outside/workcenter/LookupWindow.h"
#include "outside/workcenter/WorkCenterTesting_test.h"

#include "platform/db/DBClient.h"
#include "platform/display/Display.h"
#include "platform/rtl/CodePage.h"
#include "platform/ui/core/Forms.h"
#include "platform/ui/core/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// fontconfig keeps a cache for the life of the process (the picture test
// loads fonts) that the leak checker would report; it is the library's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

class TfrmInspectionDemo : public TForm {
    KW_CLASS(TfrmInspectionDemo, TForm)
public:
    void Create(TComponent* owner) override
    {
        inherited::Create(owner);
        SetName("frmInspectionDemo");
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 560, 400);
        SetColor(clBtnFace);
        Font()->SetName(GB("宋体"));
        Font()->SetHeight(-12);
        Font()->SetCharset(GB2312_CHARSET);
        SetKeyPreview(true);
        OnKeyDown = MakeEvent(this, &TfrmInspectionDemo::FormKeyDown);

        cdsMain = New<TClientDataSet>(this);
        cdsMain->FieldDefs()->Add("CODE", ftString, 8);
        cdsMain->FieldDefs()->Add("INSPECTOR", ftString, 10);
        cdsMain->FieldDefs()->Add("URGENT", ftString, 1);
        cdsMain->FieldDefs()->Add("QTY", ftFloat);
        cdsMain->CreateDataSet();
        cdsMain->AppendRecord({"P1001", "E001", "Y", 120.0});
        cdsMain->AppendRecord({"P1002", "", "N", 80.0});
        cdsMain->AppendRecord({"P2001", "E003", "N", 5.5});
        cdsMain->First();
        dsMain = New<TDataSource>(this);
        dsMain->SetDataSet(cdsMain);

        pgHead = Place(New<TExtPageControl>(this), "pgHead", this, Bounds(90, 30, 460, 150));
        pgHead->SetTabHeight(20);
        pgHead->SetTabWidth(80);
        tbsHead1 = Page("tbsHead1", "详细字段");
        Page("tbsUDF", "自定义信息");
        lblHead = Place(New<TDBLabel>(this), "lblHead", this, Bounds(0, 0, 40, 13));
        lblHead->SetCaption(GB("单头"));
        lblHead->SetFocusControl(pgHead);

        edInspector = Place(New<TQvBtnDBEdit>(this), "edInspector", tbsHead1, Bounds(80, 12, 120, 21));
        edInspector->SetCaption(GB("检验员"));
        edInspector->SetDataSource(dsMain);
        edInspector->SetDataField("INSPECTOR");
        edCode = Place(New<TQvBtnEdit>(this), "edCode", tbsHead1, Bounds(80, 48, 120, 21));
        edCode->SetCaption(GB("品号"));
        chkUrgent = Place(New<TFDbCheckBox>(this), "chkUrgent", tbsHead1, Bounds(260, 14, 97, 17));
        chkUrgent->SetCaption(GB("急料"));
        chkUrgent->SetDataSource(dsMain);
        chkUrgent->SetDataField("URGENT");
        chkAll = Place(New<TBitCheckBox>(this), "chkAll", tbsHead1, Bounds(260, 50, 97, 17));
        chkAll->SetCaption(GB("全选"));

        gdBody = Place(New<TFDBGrid>(this), "gdBody", this, Bounds(8, 190, 544, 200));
        gdBody->SetDataSource(dsMain);
    }

    // The look-up: for the inspector's edit, the employees of status "A"
    // in the work center's look-up window; the chosen one goes into the
    // field.
    void Lookup(TWinControl* control)
    {
        if (control != edInspector)
            return;
        Variant request = VarArrayOf({"CMSMK", "01", VarArrayOf({"A", ""}), false, edInspector->Text(), "DEMO",
            "DEMO", 0, 1, false, 3, "", "", "", "", true, true, Variant(), "admin"});
        Variant rows = LookupServer.OleFunction("F2GetData", request);
        if (!rows.IsArray())
            return;
        cdsMain->Edit();
        cdsMain->FieldByName("INSPECTOR")->SetAsString(VarToStr(rows[0][0]));
    }

    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_F2LOOKUP) {
            // Only a live control of this form may ask.
            auto* asker = dynamic_cast<TWinControl*>(ComponentFromLParam(m.LParam));
            if (asker && asker->Owner() == this)
                Lookup(asker);
            return;
        }
        inherited::WndProc(m);
    }
    void FormKeyDown(TObject*, WORD& Key, TShiftState)
    {
        if (Key == VK_F2 && ActiveControl()) {
            Key = 0;
            Lookup(ActiveControl());
        }
    }

    Variant LookupServer;
    TClientDataSet* cdsMain = nullptr;
    TDataSource* dsMain = nullptr;
    TExtPageControl* pgHead = nullptr;
    TTabSheet* tbsHead1 = nullptr;
    TDBLabel* lblHead = nullptr;
    TQvBtnDBEdit* edInspector = nullptr;
    TQvBtnEdit* edCode = nullptr;
    TFDbCheckBox* chkUrgent = nullptr;
    TBitCheckBox* chkAll = nullptr;
    TFDBGrid* gdBody = nullptr;

private:
    template<typename T>
    T* Place(T* c, const char* name, TWinControl* parent, const TRect& r)
    {
        c->SetName(name);
        c->SetParent(parent);
        c->SetBoundsRect(r);
        return c;
    }
    TTabSheet* Page(const char* name, const char* caption)
    {
        auto* page = New<TTabSheet>(this);
        page->SetName(name);
        page->SetPageControl(pgHead);
        page->SetCaption(GB(caption));
        return page;
    }
};

// A point of a control in the picture of the form.
TPoint At(TfrmInspectionDemo* form, TControl* control, int x, int y)
{
    return form->ScreenToClient(control->ClientToScreen(Point(x, y)));
}

int DarkPixels(TBitmap* picture, const TRect& r)
{
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor c = picture->Pixel(x, y);
            n += GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
        }
    return n;
}

TEST(DocumentFormPicture, TheControlsPaintTheirColoursGlyphsAndTexts)
{
    InitDisplay();
    ScriptedUser().Reset();
    auto* form = New<TfrmInspectionDemo>(nullptr);
    form->Show();
    // A name of this run's own: test runs on one machine may overlap.
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kw_document_form_" + std::to_string(::getpid()) + ".png")).string();
    RenderToPng(form, file.c_str());
    TBitmap* png = New<TBitmap>();
    LoadFromPng(png, file.c_str());
    ASSERT_EQ(png->Width(), 560);
    ASSERT_EQ(png->Height(), 400);
    auto pixel = [&](TControl* c, int x, int y) {
        const TPoint p = At(form, c, x, y);
        return png->Pixel(p.X, p.Y);
    };

    // The grid: the current first record in the focus colour, the second
    // even, the third odd, and the blank rows below going on even, odd.
    TFDBGrid* grid = form->gdBody;
    TFDBGridColors* colors = grid->GridColors();
    const TRect cells[] = {grid->CellRect(2, 1), grid->CellRect(2, 2), grid->CellRect(2, 3)};
    EXPECT_EQ(pixel(grid, cells[0].Right - 3, cells[0].Top + 2), colors->FocusRecColor());
    EXPECT_EQ(pixel(grid, cells[1].Right - 3, cells[1].Top + 2), colors->EvenRecColor());
    EXPECT_EQ(pixel(grid, cells[2].Right - 3, cells[2].Top + 2), colors->OddRecColor());
    const int rowStep = grid->DefaultRowHeight() + grid->GridLineWidth();
    EXPECT_EQ(pixel(grid, cells[2].Right - 3, cells[2].Top + rowStep + 3), colors->EvenRecColor());
    EXPECT_EQ(pixel(grid, cells[2].Right - 3, cells[2].Top + 2 * rowStep + 3), colors->OddRecColor());

    // The bound check box shows the checked bitmap ("Y"), the other the
    // empty box; the olive background is the control's colour.
    EXPECT_EQ(pixel(form->chkUrgent, 4, 1 + 5), clBlack);   // the tick
    EXPECT_EQ(pixel(form->chkUrgent, 1, 1 + 0), clGray);    // the box's frame
    EXPECT_EQ(pixel(form->chkUrgent, 17, 1 + 12), ColorToRGB(clBtnFace));
    EXPECT_EQ(pixel(form->chkAll, 4, 1 + 5), clWhite);
    EXPECT_GT(DarkPixels(png, Rect(At(form, form->chkUrgent, 23, 0).X, At(form, form->chkUrgent, 0, 0).Y,
                                  At(form, form->chkUrgent, 60, 0).X, At(form, form->chkUrgent, 0, 17).Y)),
        10); // its caption

    // The page control's own tabs: the active one in the active caption
    // colour, the other in the inactive one.
    const TRect active = form->pgHead->TabRect(0), inactive = form->pgHead->TabRect(1);
    // (Tab rectangles are in the control's own coordinates, the pages' client
    // area being below them; the focus rectangle runs 3 pixels inside.)
    const TPoint pg = Point(form->pgHead->Left(), form->pgHead->Top());
    EXPECT_EQ(png->Pixel(pg.X + active.Left + 4, pg.Y + active.Top + 4), ColorToRGB(clActiveCaption));
    EXPECT_EQ(png->Pixel(pg.X + inactive.Left + 1, pg.Y + inactive.Top + 3), ColorToRGB(clInactiveCaption));

    // The labels stand left of their controls and show their texts; the
    // look-up button shows its glyph, its transparent colour left out.
    TLabel* inspector = form->edInspector->EditLabel();
    EXPECT_LT(inspector->Left() + inspector->Width(), form->edInspector->Left());
    EXPECT_GT(DarkPixels(png, Rect(At(form, inspector, 0, 0).X, At(form, inspector, 0, 0).Y,
                                  At(form, inspector, inspector->Width(), 0).X, At(form, inspector, 0, inspector->Height()).Y)),
        20);
    EXPECT_LT(form->lblHead->Left() + form->lblHead->Width(), form->pgHead->Left());
    EXPECT_GT(DarkPixels(png, Rect(form->lblHead->Left(), form->lblHead->Top(),
                                  form->lblHead->Left() + form->lblHead->Width(), form->lblHead->Top() + form->lblHead->Height())),
        10);
    TGSpeedButton* button = form->edInspector->Button();
    const TPoint b0 = At(form, button, 0, 0);
    int black = 0, fuchsia = 0;
    for (int y = 0; y < button->Height(); ++y)
        for (int x = 0; x < button->Width(); ++x) {
            black += png->Pixel(b0.X + x, b0.Y + y) == clBlack;
            fuchsia += png->Pixel(b0.X + x, b0.Y + y) == clFuchsia;
        }
    EXPECT_EQ(black, 12); // three dots of four pixels
    EXPECT_EQ(fuchsia, 0);

    png->Free();
    if (!std::getenv("KW_KEEP_PNG"))
        std::filesystem::remove(file);
    form->Free();
}

using workcenter::testing::WorkCenterTest;
using DocumentFormLookup = WorkCenterTest;

TEST_P(DocumentFormLookup, F2AndTheLookupButtonOpenTheWorkCentersLookupWindow)
{
    auto* form = New<TfrmInspectionDemo>(nullptr);
    form->LookupServer = LookupServer;
    form->cdsMain->Next(); // the record without an inspector
    form->Show();
    form->edInspector->SetFocus();
    // F2 in the empty edit: the two employees of status "A"; the first is
    // taken.
    ScriptedUser().ActOnForm<workcenter::TfrmLookup>([](workcenter::TfrmLookup* dlg) {
        EXPECT_EQ(dlg->grdRows->RowCount(), 2);
        ScriptedUser().PressKey(VK_RETURN);
    });
    ScriptedUser().PressKey(VK_F2);
    EXPECT_EQ(form->cdsMain->FieldByName("INSPECTOR")->AsString(), "E001");
    EXPECT_EQ(form->edInspector->Text(), "E001");

    // The look-up button: the request reaches the form with the edit, which
    // has the focus back; the window starts filtered by the edit's text,
    // which the user clears to take the second employee.
    form->edCode->SetFocus();
    ScriptedUser().ActOnForm<workcenter::TfrmLookup>([](workcenter::TfrmLookup* dlg) {
        EXPECT_EQ(dlg->edFilter->Text(), "E001");
        EXPECT_EQ(dlg->grdRows->RowCount(), 1);
        for (int i = 0; i < 4; ++i)
            ScriptedUser().PressKey(VK_BACK);
        ScriptedUser().PressKey(VK_DOWN);
        ScriptedUser().PressKey(VK_RETURN);
    });
    ScriptedUser().Click(form->edInspector->Button());
    EXPECT_TRUE(form->edInspector->Focused());
    EXPECT_EQ(form->cdsMain->FieldByName("INSPECTOR")->AsString(), "E002");
    form->cdsMain->Post();
    EXPECT_EQ(form->gdBody->DataLink()->DataSet()->FieldByName("INSPECTOR")->AsString(), "E002");

    // The other edit's button asks too, but this form looks nothing up for it.
    ScriptedUser().Click(form->edCode->Button());
    EXPECT_TRUE(form->edCode->Focused());
    form->Free();
}

INSTANTIATE_TEST_SUITE_P(BothWays, DocumentFormLookup, appserver::testing::ServerParams(),
    appserver::testing::ServerParamName);

} // namespace
