#pragma once
// The display back end: the raster canvas with real fonts, PNG pictures of
// forms and live windows. This folder is the only code that uses Qt; this
// header keeps it out of its users.
//
//   InitDisplay();                         // once; a no-op after the first
//   RenderToPng(form, "form.png");         // works without any display
//   EnableLiveWindows();                   // shown forms become real windows
//
// Without a display (no DISPLAY and no QT_QPA_PLATFORM) Qt's offscreen
// platform is chosen, so pictures work on a headless machine.

#include "platform/ui/core/Graphics.h"

#include <memory>
#include <string>

class TCanvasBackend;
class TCustomForm;
class TWinControl;

// Starts Qt's GUI application on first use and installs the raster back end
// for bitmap canvases. A display that is named (DISPLAY, WAYLAND_DISPLAY; an
// empty value names none) but cannot be opened leaves pictures to the
// offscreen platform, and UnreachableDisplay names it.
void InitDisplay();
// The display InitDisplay could not open; empty when it opened the one the
// environment named, or none was named.
std::string UnreachableDisplay();

// A raster back end drawing into the bitmap's own pixels.
std::unique_ptr<TCanvasBackend> MakeRasterBackend(TBitmap* target);

// Saves the bitmap as a PNG file; raises EInOutError when the file cannot
// be written.
void SaveToPng(TBitmap* picture, const AnsiString& fileName);
// Reads a PNG file into the bitmap, which takes its size; raises
// EInOutError when the file cannot be read.
void LoadFromPng(TBitmap* picture, const AnsiString& fileName);

// The frame of a top-level window in the classic look: a raised border of
// frameWidth pixels and, when captionHeight > 0, the caption bar with its
// text (decoded by the font's character set) in the caption colours.
void PaintWindowFrame(TCanvas* canvas, TSize size, int frameWidth, int captionHeight, const AnsiString& caption,
    TFont* captionFont, bool active);

// Pictures of forms

// Paints the control as it looks on the screen into the bitmap, which takes
// the control's size: a form with its frame and caption bar, then its
// client area and child controls through their own painting (each clipped
// to its bounds, in z-order).
void RenderToBitmap(TWinControl* control, TBitmap* picture);
// RenderToBitmap saved as a PNG file; raises EInOutError when the file
// cannot be written.
void RenderToPng(TWinControl* control, const AnsiString& fileName);
// Paints only the client area of the form (what a real window shows inside
// the window manager's frame); the bitmap takes the client size.
void RenderClientArea(TCustomForm* form, TBitmap* picture);

// Live windows

// Registers the window back end: every shown top-level form (those shown
// already, too) becomes a real window painted through the raster canvas,
// taking the real mouse and keyboard; modal forms and message boxes nobody
// scripted become real windows that wait for the user. Raises, naming the
// display, when the one the environment names cannot be opened.
void EnableLiveWindows();
// Closes the real windows and puts the headless back end back.
void DisableLiveWindows();
bool LiveWindowsEnabled();
