/*
 * Paints a control through its own PaintTo into a bitmap resized to fit: a form whole, frame
 * first, or its client area alone; the PNG route does this in a temporary bitmap.
 */
#include "platform/display/Display.h"

#include "platform/rtl/ScopeGuards.h"
#include "platform/ui/core/Forms.h"

#include <algorithm>

void RenderToBitmap(TWinControl* control, TBitmap* picture)
{
    InitDisplay();
    picture->SetSize(std::max(control->Width(), 0), std::max(control->Height(), 0));
    TCanvas* canvas = picture->Canvas();
    TCanvasSaver saver(canvas);
    // An origin or clip left on the bitmap's canvas would shift or cut the picture; the saver
    // restores both on return.
    canvas->SetOrigin({0, 0});
    canvas->ResetClip();
    auto* form = dynamic_cast<TCustomForm*>(control);
    if (!form) {
        canvas->IntersectClipRect(Rect(0, 0, control->Width(), control->Height()));
        control->PaintTo(canvas);
        return;
    }
    // A 4-pixel frame and a 19-pixel caption put the client corner at (4, 23).
    int frame = form->FrameWidth();
    int caption = form->CaptionHeight();
    PaintWindowFrame(canvas, {form->Width(), form->Height()}, frame, caption, form->Caption(), form->Font(),
        form->Active());
    // A form paints its client area with the area's corner at the origin
    // and clips itself to it.
    canvas->MoveOrigin(frame, frame + caption);
    form->PaintTo(canvas);
}

void RenderClientArea(TCustomForm* form, TBitmap* picture)
{
    InitDisplay();
    TRect client = form->ClientRect();
    picture->SetSize(client.Width(), client.Height());
    TCanvas* canvas = picture->Canvas();
    TCanvasSaver saver(canvas);
    canvas->SetOrigin({0, 0});
    canvas->ResetClip();
    form->PaintTo(canvas);
}

void RenderToPng(TWinControl* control, const AnsiString& fileName)
{
    // Owned here, so the bitmap is freed even when SaveToPng raises.
    TOwned<TBitmap> picture = MakeOwned<TBitmap>();
    RenderToBitmap(control, picture.get());
    SaveToPng(picture.get(), fileName);
}
