/*
 * Maps a text alignment to its DrawText flag, with left for anything else.
 */
#include "platform/ui/core/ControlTypes.h"

#include "platform/ui/core/Graphics.h"

unsigned AlignmentFormat(TAlignment alignment)
{
    switch (alignment) {
    case taRightJustify: return DT_RIGHT;
    case taCenter: return DT_CENTER;
    default: return DT_LEFT;
    }
}
