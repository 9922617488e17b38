#pragma once
// The display back end: the raster canvas with real fonts, PNG pictures of
// forms and live windows. This folder is the only code that uses Qt; this
// header keeps it out of its users.
//
//   InitDisplay();                         // once; a no-op after the first
//   RenderToPng(form, "form.png");         // works without any display
//   ShowLiveWindows();                     // shown forms become real windows
//
// Without a display (no DISPLAY and no QT_QPA_PLATFORM) Qt's offscreen
// platform is chosen, so pictures work on a headless machine.

#include "platform/ui/Graphics.h"

#include <memory>

class TCanvasBackend;
class TWinControl;

// Starts Qt's GUI application on first use and installs the raster back end
// for bitmap canvases.
void InitDisplay();

// A raster back end drawing into the bitmap's own pixels.
std::unique_ptr<TCanvasBackend> MakeRasterBackend(TBitmap* target);

// Saves the bitmap as a PNG file; raises EInOutError when the file cannot
// be written.
void SaveToPng(TBitmap* picture, const AnsiString& fileName);

// The frame of a top-level window in the classic look: a raised border of
// frameWidth pixels and, when captionHeight > 0, the caption bar with its
// text (decoded by the font's character set) in the caption colours.
void PaintWindowFrame(TCanvas* canvas, TSize size, int frameWidth, int captionHeight, const AnsiString& caption,
    TFont* captionFont, bool active);
