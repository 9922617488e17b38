#pragma once
// Private to the tests of platform/ui: what a control paints, as the
// recording canvas logs it.

#include "platform/ui/core/Controls.h"
#include "platform/ui/core/GraphicsRecording.h"

#include <memory>
#include <string>

namespace testdoubles {

// Paints the control (with its children) onto a recording canvas of its
// size and answers the log.
inline std::string PaintLog(TControl* control)
{
    auto backend = std::make_unique<TRecordingCanvasBackend>(TSize{control->Width(), control->Height()});
    TRecordingCanvasBackend* rec = backend.get();
    TCanvas* canvas = New<TCanvas>();
    canvas->SetBackend(std::move(backend));
    control->PaintTo(canvas);
    std::string log = rec->Log();
    canvas->Free();
    return log;
}

} // namespace testdoubles
