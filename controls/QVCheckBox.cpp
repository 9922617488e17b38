#include "controls/QVCheckBox.h"

int CaptionOffsetForFontSize(int size)
{
    struct Row {
        int from, to, offset;
    };
    static const Row rows[] = {
        {1, 8, 17}, {9, 15, 19}, {16, 17, 20}, {18, 23, 21}, {24, 29, 23}, {30, 35, 25},
        {36, 41, 27}, {42, 43, 29}, {44, 60, 31}, {61, 80, 39},
    };
    for (const Row& r : rows)
        if (size >= r.from && size <= r.to)
            return r.offset;
    return 44;
}

namespace {

// The right edge and top of a caption left of the box (w6 is the width less
// six pixels per caption byte, v the vertical offset).
void LeftCaptionPlace(int size, int right, int top, int w6, int v, int& outRight, int& outTop)
{
    struct Row {
        int from, to, rightShift, topShift;
    };
    // Sizes 1 to 8 use the row of 9 to 11: their own row would put the
    // caption 49 pixels above and left of the box, where nobody sees it.
    static const Row rows[] = {
        {1, 11, 0, 0}, {12, 12, 14, -2}, {13, 15, 0, 0}, {16, 17, -10, -1}, {18, 23, 0, -2},
        {24, 29, -4, -4}, {30, 35, -6, -6}, {36, 41, -8, -8}, {42, 43, -10, -10}, {44, 60, -12, -12},
        {61, 80, -20, -20},
    };
    int rightShift = -25, topShift = -25;
    for (const Row& r : rows)
        if (size >= r.from && size <= r.to) {
            rightShift = r.rightShift;
            topShift = r.topShift;
            break;
        }
    outRight = right - w6 + rightShift;
    outTop = top + v + topShift;
}

} // namespace

void TQVCheckBox::WndProc(TMessage& m)
{
    inherited::WndProc(m);
    if (m.Msg == CM_ENABLEDCHANGED)
        Repaint();
}

void TQVCheckBox::Paint()
{
    inherited::Paint();
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    const int size = Font()->Size();
    c->Font()->Assign(Font());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->Pen()->SetColor(Color());
    if (Alignment() == taRightJustify) {
        const int off = CaptionOffsetForFontSize(size);
        c->Rectangle(client.Left + off - 4, client.Top - 4, client.Right + 4, client.Bottom + 4);
        TRect r = Rect(client.Left + off, size == 9 ? 2 : client.Top, client.Right, client.Bottom);
        c->Brush()->SetStyle(bsClear);
        c->DrawText(Caption(), r, DT_LEFT | DT_TOP);
        return;
    }
    const int w6 = Width() - 6 * Caption().Length();
    const int v = (Height() - 17) / 2 + 2;
    int right = 0, top = 0;
    LeftCaptionPlace(size, client.Right, client.Top, w6, v, right, top);
    c->Rectangle(client.Left - 4, top - 4, right + 4, client.Bottom + 4);
    TRect r = Rect(client.Left, top, right, client.Bottom);
    c->Brush()->SetStyle(bsClear);
    c->DrawText(Caption(), r, DT_RIGHT | DT_TOP);
}
