/*
 * Sizes the box from the window's height alone and paints one or two squares there; the enabled
 * state changes only their opacity.
 */
#include "ui/widgets/SimpleCheckBox.h"

#include "ui/draw/DrawContext.h"

#include <algorithm>

namespace UI {

SimpleCheckBox::SimpleCheckBox(Frame* frame, Window* parent, String name, String label)
    : CheckBox(frame, parent, std::move(name), label, nullptr, false)
{
}

SimpleCheckBox::~SimpleCheckBox() = default;

void SimpleCheckBox::draw(DrawContext& context)
{
    const int base = getDrawAlpha() + (isEnabled() ? 0 : kDisabledAlphaBoost);
    // A disabled box at alpha 200 would reach 280 and is held at 255, since the cast to a byte
    // would otherwise wrap it to 24.
    const int b = std::min(255, base);
    const int side = getHeight() - 1;
    const std::uint32_t colour = getColorProperty();
    context.drawRect(Rect(0, side, 0, side), 0, colour, static_cast<std::uint8_t>(b));
    if (isChecked())
        context.drawRect(
            Rect(1, side - 1, 1, side - 1), 1, colour, static_cast<std::uint8_t>(std::min(255, b + kCheckAlphaBoost)));
    Window::draw(context);
}

} // namespace UI
