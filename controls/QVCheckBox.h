#pragma once
// TQVCheckBox: the platform's check box whose caption the control paints
// again itself, at an offset chosen from the font size and always in its own
// font colour, so a disabled box keeps a readable caption (the find
// dialog's options).

#include "platform/ui/stdctrls/StdCtrls.h"

// The caption's left offset beside a check or radio mark for a font size in
// points.
int CaptionOffsetForFontSize(int size);

class TQVCheckBox : public TCheckBox {
    KW_CLASS(TQVCheckBox, TCheckBox)
public:
    void WndProc(TMessage& message) override;

protected:
    // The platform's painting, then the caption again.
    void Paint() override;
};
