/*
 * Draws dotted lines by plotting every second point: from 3 to 8 gives 3, 5 and 7.
 */
#include "ui/draw/DrawContext.h"

namespace UI {

void DrawContext::drawDottedLine(bool vertical, int at, int from, int to, std::uint32_t colour, std::uint8_t alpha)
{
    for (int i = from; i <= to; i += 2)
        plot(vertical ? Point(at, i) : Point(i, at), colour, alpha);
}

} // namespace UI
