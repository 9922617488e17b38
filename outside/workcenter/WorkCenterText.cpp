/*
 * Converts GB text to BIG5 for a BIG5 interface and returns other text unchanged.
 */
#include "outside/workcenter/WorkCenterText_p.h"

#include "outside/gbbig5/GBBig5.h"

#include <string>

namespace workcenter::detail {

AnsiString ToInterfaceText(const AnsiString& gb, TCodePage codePage)
{
    if (codePage != TCodePage::BIG5 || IsAscii(gb.str()))
        return gb;
    // The first call measures; the buffer then gets one byte more for the terminator.
    const int length = GBtoBIG5(gb.c_str(), nullptr, 0);
    std::string big5(static_cast<std::size_t>(length) + 1, '\0');
    GBtoBIG5(gb.c_str(), big5.data(), length + 1);
    return AnsiString(big5.c_str(), static_cast<std::size_t>(length));
}

} // namespace workcenter::detail
