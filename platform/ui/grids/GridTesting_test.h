#pragma once
// Test help for the grids: a control painted onto the recording canvas.

#include "platform/ui/core/GraphicsRecording.h"

#include <memory>
#include <string>
#include <vector>

namespace gridtest {

// The recording canvas's lines of a control's painting.
inline std::vector<std::string> PaintLines(TWinControl* control)
{
    auto* canvas = New<TCanvas>();
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{400, 300});
    TRecordingCanvasBackend* log = backend.get();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    std::vector<std::string> lines = log->Lines();
    canvas->Free();
    return lines;
}

} // namespace gridtest
