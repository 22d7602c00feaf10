/*
 * Draws a tool tip as an outlined card with its lines of text stacked inside. fitToLines and draw
 * share lineHeight and the text offsets, so the card's size and the text's places agree; change
 * them together.
 */
#include "ui/product/LCToolTip.h"

#include "ui/core/Canvas.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/Font.h"

namespace UI {

LCToolTip::LCToolTip(Frame* frame)
    : ToolTip(frame, nullptr)
{
}

LCToolTip* LCToolTip::installEditorToolTip(Canvas& canvas)
{
    Frame* frame = canvas.getToolTipFrame();
    if (!frame)
        return nullptr;
    auto* tip = new LCToolTip(frame);
    tip->maxWidth = kEditorWrapWidth;
    tip->wordWrap = true;
    canvas.setToolTipWindow(tip);
    return tip;
}

int LCToolTip::lineHeight() const
{
    const Font* font = getFont();
    return (font ? font->getHeight() : 0) + kLineGap;
}

void LCToolTip::fitToLines()
{
    // Three lines in a font 12 high need 3 * (12 + 2) + 2 = 44 pixels.
    setSize(maxLineWidth() + 2 * kTextLeft, lineHeight() * static_cast<int>(getLines().size()) + kFirstLineTop);
}

void LCToolTip::draw(DrawContext& context)
{
    const std::uint8_t alpha = getDrawAlpha();
    const int w = getWidth();
    const int h = getHeight();
    context.drawRect(Rect(0, w - 1, 0, h - 1), 0, kOutlineColour, alpha);
    // The fill is inset by one pixel on each side so that the outline stays visible.
    context.drawRect(Rect(1, w - 2, 1, h - 2), 1, kFillColour, alpha);
    if (getToolTipText().IsEmpty())
        return;
    Font* font = getFont();
    if (!font)
        return;
    const int pitch = lineHeight();
    int y = kFirstLineTop;
    for (const String& text : getLines()) {
        context.drawText(*font, Point(kTextLeft, y), text, kTextColour, alpha);
        y += pitch;
    }
}

} // namespace UI
