#include "framework/ToolBarImages.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Graphics.h"
#include "platform/ui/core/ImgList.h"

namespace {

constexpr int kSize = 18;

// A sheet of paper with a folded corner, the base of the document pictures.
void Sheet(TCanvas* c, int l, int t, int r, int b)
{
    c->Pen()->SetColor(clBlack);
    c->Brush()->SetColor(clWhite);
    c->Polygon({Point(l, t), Point(r - 4, t), Point(r, t + 4), Point(r, b), Point(l, b)});
    c->MoveTo(r - 4, t);
    c->LineTo(r - 4, t + 4);
    c->LineTo(r + 1, t + 4);
}

// A triangle pointing left (dir -1) or right (dir 1) with its tip at x.
void Arrow(TCanvas* c, int x, int dir, TColor colour)
{
    c->Pen()->SetColor(colour);
    c->Brush()->SetColor(colour);
    c->Polygon({Point(x, 9), Point(x - 5 * dir, 4), Point(x - 5 * dir, 14)});
}

// A bar, the stop of the first and last pictures.
void Bar(TCanvas* c, int x, TColor colour)
{
    c->Brush()->SetColor(colour);
    c->FillRect(Rect(x, 4, x + 2, 15));
}

void Cross(TCanvas* c, int l, int t, int size, TColor colour)
{
    c->Brush()->SetColor(colour);
    for (int i = 0; i < size; ++i) {
        c->FillRect(Rect(l + i, t + i, l + i + 2, t + i + 1));
        c->FillRect(Rect(l + size - i - 1, t + i, l + size - i + 1, t + i + 1));
    }
}

void Tick(TCanvas* c, int l, int t, TColor colour)
{
    c->Brush()->SetColor(colour);
    for (int i = 0; i < 4; ++i)
        c->FillRect(Rect(l + i, t + 3 + i, l + i + 2, t + 5 + i));
    for (int i = 0; i < 7; ++i)
        c->FillRect(Rect(l + 4 + i, t + 6 - i, l + 6 + i, t + 8 - i));
}

// The record commands: add, query, edit, delete, print, refresh, save and
// cancel.
void DrawRecordCommand(TCanvas* c, TToolBarImage image)
{
    switch (image) {
    case tiAdd: // a new sheet with a star of green
        Sheet(c, 3, 1, 14, 16);
        c->Brush()->SetColor(clGreen);
        c->FillRect(Rect(9, 6, 11, 16));
        c->FillRect(Rect(5, 10, 15, 12));
        break;
    case tiQuery: // a magnifying glass
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clAqua);
        c->Ellipse(2, 2, 12, 12);
        c->Brush()->SetColor(clMaroon);
        for (int i = 0; i < 6; ++i)
            c->FillRect(Rect(10 + i, 10 + i, 13 + i, 12 + i));
        break;
    case tiEdit: // a sheet with a pencil across it
        Sheet(c, 2, 1, 12, 16);
        c->Brush()->SetColor(clYellow);
        c->Pen()->SetColor(clBlack);
        c->Polygon({Point(15, 3), Point(17, 5), Point(8, 14), Point(5, 15), Point(6, 12)});
        break;
    case tiDelete: // a red cross
        Cross(c, 3, 3, 12, clRed);
        break;
    case tiPrint: // a printer with its sheet
        Sheet(c, 5, 1, 13, 8);
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clSilver);
        c->Rectangle(1, 7, 17, 14);
        c->Brush()->SetColor(clGray);
        c->FillRect(Rect(4, 13, 14, 16));
        c->Brush()->SetColor(clLime);
        c->FillRect(Rect(13, 9, 15, 11));
        break;
    case tiRefresh: // two green arrows round a circle
        c->Pen()->SetColor(clGreen);
        c->Brush()->SetColor(clWhite);
        c->Ellipse(3, 3, 15, 15);
        c->Ellipse(4, 4, 14, 14);
        c->Brush()->SetColor(clGreen);
        c->Polygon({Point(11, 1), Point(16, 4), Point(11, 7)});
        c->Polygon({Point(7, 11), Point(2, 14), Point(7, 17)});
        break;
    case tiSave: // a floppy disk
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clNavy);
        c->Rectangle(2, 2, 16, 16);
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(5, 3, 13, 9));
        c->Brush()->SetColor(clSilver);
        c->FillRect(Rect(5, 11, 13, 16));
        c->Brush()->SetColor(clNavy);
        c->FillRect(Rect(10, 12, 12, 15));
        break;
    case tiCancel: // a no-entry sign
        c->Pen()->SetColor(clMaroon);
        c->Brush()->SetColor(clRed);
        c->Ellipse(2, 2, 16, 16);
        c->Brush()->SetColor(clWhite);
        c->FillRect(Rect(5, 8, 13, 10));
        break;
    default:
        break;
    }
}

// The moves to the first, prior, next and last record.
void DrawNavigation(TCanvas* c, TToolBarImage image)
{
    switch (image) {
    case tiFirst:
        Bar(c, 3, clNavy);
        Arrow(c, 6, -1, clNavy);
        break;
    case tiPrior:
        Arrow(c, 6, -1, clNavy);
        break;
    case tiNext:
        Arrow(c, 12, 1, clNavy);
        break;
    case tiLast:
        Arrow(c, 12, 1, clNavy);
        Bar(c, 13, clNavy);
        break;
    default:
        break;
    }
}

// The document's state: confirm, un-confirm, void, its flow and sign-off.
void DrawDocumentState(TCanvas* c, TToolBarImage image)
{
    switch (image) {
    case tiConfirm: // a sheet with a green tick
        Sheet(c, 2, 1, 13, 16);
        Tick(c, 5, 5, clGreen);
        break;
    case tiUnConfirm: // a sheet with a red tick struck out
        Sheet(c, 2, 1, 13, 16);
        Tick(c, 5, 5, clGreen);
        Cross(c, 9, 9, 7, clRed);
        break;
    case tiInvalid: // a sheet with a red bar across
        Sheet(c, 2, 1, 13, 16);
        c->Brush()->SetColor(clRed);
        for (int i = 0; i < 11; ++i)
            c->FillRect(Rect(3 + i, 14 - i, 6 + i, 16 - i));
        break;
    case tiFlow: // three boxes joined: the document's flow
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clTeal);
        c->Rectangle(1, 2, 7, 7);
        c->Rectangle(11, 2, 17, 7);
        c->Rectangle(6, 11, 12, 16);
        c->MoveTo(7, 4);
        c->LineTo(11, 4);
        c->MoveTo(14, 7);
        c->LineTo(14, 13);
        c->LineTo(12, 13);
        break;
    case tiSignOff: // a pen signing a line
        c->Pen()->SetColor(clBlack);
        c->MoveTo(1, 15);
        c->LineTo(17, 15);
        c->Brush()->SetColor(clBlue);
        c->Polygon({Point(13, 1), Point(16, 4), Point(7, 13), Point(3, 14), Point(4, 10)});
        break;
    default:
        break;
    }
}

// The services: attachments, the calculator, the colour filter, copying and
// measuring.
void DrawService(TCanvas* c, TToolBarImage image)
{
    switch (image) {
    case tiAttach: // a paper clip
        c->Pen()->SetColor(clGray);
        c->Brush()->SetStyle(bsClear);
        c->RoundRect(5, 1, 12, 17, 6, 6);
        c->RoundRect(7, 4, 11, 13, 4, 4);
        c->Brush()->SetStyle(bsSolid);
        break;
    case tiAttached: // the paper clip holding a sheet: the document has files
        Sheet(c, 5, 3, 16, 17);
        c->Pen()->SetColor(clNavy);
        c->Brush()->SetStyle(bsClear);
        c->RoundRect(2, 0, 9, 14, 6, 6);
        c->RoundRect(4, 3, 8, 11, 4, 4);
        c->Brush()->SetStyle(bsSolid);
        break;
    case tiCalculator: // a calculator with its display and keys
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clSilver);
        c->Rectangle(3, 1, 15, 17);
        c->Brush()->SetColor(clLime);
        c->FillRect(Rect(5, 3, 13, 6));
        c->Brush()->SetColor(clBlack);
        for (int y : {8, 11, 14})
            for (int x : {5, 8, 11})
                c->FillRect(Rect(x, y, x + 2, y + 2));
        break;
    case tiColourFilter: // a funnel of colours
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clRed);
        c->Polygon({Point(1, 2), Point(17, 2), Point(11, 9), Point(11, 16), Point(7, 16), Point(7, 9)});
        c->Brush()->SetColor(clYellow);
        c->FillRect(Rect(6, 3, 12, 6));
        break;
    case tiCopyDocument: // a sheet before another, with a green arrow
        Sheet(c, 1, 1, 10, 12);
        Sheet(c, 6, 5, 16, 17);
        c->Pen()->SetColor(clGreen);
        c->MoveTo(8, 11);
        c->LineTo(13, 11);
        Arrow(c, 15, 1, clGreen);
        break;
    case tiMeasure: // a ruler with its marks and a blue pointer
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetColor(clYellow);
        c->Rectangle(1, 10, 17, 16);
        for (int x = 3; x < 16; x += 3)
            c->FillRect(Rect(x, 10, x + 1, x % 2 ? 13 : 12));
        c->Brush()->SetColor(clBlue);
        c->Polygon({Point(6, 2), Point(12, 2), Point(9, 8)});
        break;
    default:
        break;
    }
}

void Draw(TCanvas* c, TToolBarImage image)
{
    switch (image) {
    case tiAdd:
    case tiQuery:
    case tiEdit:
    case tiDelete:
    case tiPrint:
    case tiRefresh:
    case tiSave:
    case tiCancel:
        DrawRecordCommand(c, image);
        break;
    case tiFirst:
    case tiPrior:
    case tiNext:
    case tiLast:
        DrawNavigation(c, image);
        break;
    case tiConfirm:
    case tiUnConfirm:
    case tiInvalid:
    case tiFlow:
    case tiSignOff:
        DrawDocumentState(c, image);
        break;
    case tiAttach:
    case tiAttached:
    case tiCalculator:
    case tiColourFilter:
    case tiCopyDocument:
    case tiMeasure:
        DrawService(c, image);
        break;
    }
}

} // namespace

int AddToolBarImage(TCustomImageList* images, TToolBarImage image)
{
    TOwned<TBitmap> bitmap = MakeOwned<TBitmap>();
    bitmap->SetSize(kSize, kSize);
    TCanvas* c = bitmap->Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clFuchsia);
    c->FillRect(Rect(0, 0, kSize, kSize));
    Draw(c, image);
    return images->AddMasked(bitmap.get(), clFuchsia);
}

void AddToolBarImages(TCustomImageList* images)
{
    for (int i = tiAdd; i <= tiSignOff; ++i)
        AddToolBarImage(images, static_cast<TToolBarImage>(i));
}
