/*
 * Paints a tip as a frame, a fill inset by one pixel and evenly spaced text lines, and sizes it
 * with the same constants so the text fits.
 */
#include "ui/widgets/SimpleToolTip.h"

#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"

namespace UI {

SimpleToolTip::SimpleToolTip(Frame* frame)
    : ToolTip(frame, nullptr)
{
}

SimpleToolTip::~SimpleToolTip() = default;

void SimpleToolTip::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    const std::uint8_t alpha = getDrawAlpha();
    context.drawRect(Rect(0, w - 1, 0, h - 1), 0, kFrameColour, alpha);
    context.drawRect(Rect(1, w - 2, 1, h - 2), 1, kFillColour, alpha);
    Font* font = getFont();
    if (getToolTipText().IsEmpty() || font == nullptr)
        return;
    const int pitch = font->getHeight() + kLineGap;
    for (unsigned i = 0; i < getLines().size(); ++i)
        context.drawText(*font, Point(kTextX, static_cast<int>(i) * pitch + kLineGap), line(i), kTextColour, alpha);
}

// With a 12-pixel font and three lines the height is 14 * 3 + 2 = 44; draw() puts the lines at 2,
// 16 and 30, which leaves two pixels below the last.
void SimpleToolTip::fitToLines()
{
    Font* font = getFont();
    const int lineHeight = (font ? font->getHeight() : 0) + kLineGap;
    setSize(maxLineWidth() + 2 * kTextX, lineHeight * static_cast<int>(getLines().size()) + kLineGap);
}

} // namespace UI
