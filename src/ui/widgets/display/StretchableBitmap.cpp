/*
 * Draws an image stretched to the window, with the stretching left to a helper object. A new size
 * is passed to that helper in resized, and draw copies its current picture at the window's alpha
 * before the base class draws.
 */
#include "ui/widgets/display/StretchableBitmap.h"

#include "ui/draw/DIBits.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/StretchableBits.h"

namespace UI {

StretchableBitmap::StretchableBitmap(Frame* frame, Window* parent, String name, const String& imageName, int left,
    int right, int top, int bottom, DynamicLayout layout)
    : Window(frame, parent, std::move(name))
    , bits_(std::make_unique<StretchableBits>(imageName, left, right, top, bottom))
    , left_(left)
    , right_(right)
    , top_(top)
    , bottom_(bottom)
{
    setDynamicLayout(layout);
    // Not `setSize`: that would fix the size, and a panel background must follow its layout.
    if (const DIBits* bits = bits_->getRawBits())
        setRect(getRect().left, getRect().top, bits->width, bits->height);
}

StretchableBitmap::~StretchableBitmap() = default;

void StretchableBitmap::resized() { bits_->setSize(getWidth(), getHeight()); }

void StretchableBitmap::draw(DrawContext& context)
{
    if (const DIBits* bits = bits_->getRawBits()) {
        const std::uint8_t alpha = getDrawAlpha();
        if (!bits_->isHollow()) {
            context.drawBitmap(*bits, bits->getBounds(), Point(0, 0), alpha);
        } else {
            // A hollow image is drawn as four bands around its middle. Rect takes left, right,
            // top, bottom, ends included: at 100 by 50 with insets of 10 the bands are rows 0-9,
            // columns 0-9 and 90-99 of rows 10-39, and rows 40-49. They do not overlap, so a
            // translucent image is not blended twice.
            const int w = getWidth();
            const int h = getHeight();
            const auto part = [&](const Rect& rect) {
                if (!rect.isEmpty())
                    context.drawBitmap(*bits, rect, Point(rect.left, rect.top), alpha);
            };
            part(Rect(0, w - 1, 0, top_ - 1));
            part(Rect(0, left_ - 1, top_, h - 1 - bottom_));
            part(Rect(w - right_, w - 1, top_, h - 1 - bottom_));
            part(Rect(0, w - 1, h - bottom_, h - 1));
        }
    }
    Window::draw(context);
}

} // namespace UI
