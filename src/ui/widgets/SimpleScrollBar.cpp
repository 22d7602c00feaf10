/*
 * Draws a track and, when there is something to scroll, a thumb on top of it. getTrackRect() fixes
 * the track's place within the bar, and draw() takes the thumb's sides from it while the base
 * class supplies the offset and length along the bar.
 */
#include "ui/widgets/SimpleScrollBar.h"

#include "ui/draw/DrawContext.h"

namespace UI {

namespace {
const String kSimpleScrollBarStyleClass("SimpleScrollBar");
const String kTrackColorName("SliderColor");
const String kThumbColorName("SliderHandleColor");
constexpr int kCornerRadiusPx = 3;
constexpr int kFilled = 1;
constexpr std::uint32_t kOpaque = 0xFF000000u;
// The track keeps this much room along the bar's ends and across its sides.
constexpr int kEndInsetPx = 2;
constexpr int kSideInsetPx = 3;
} // namespace

SimpleScrollBar::SimpleScrollBar(Frame* frame, Window* parent, String name, int orientation)
    : ScrollBar(frame, parent, std::move(name), orientation)
{
    AddStyleClass(kSimpleScrollBarStyleClass);
    // Only the thickness is fixed here; the length along the scrolling direction is left as it is.
    if (isVertical())
        setWidth(kThicknessPx);
    else
        setHeight(kThicknessPx);
}

SimpleScrollBar::~SimpleScrollBar() = default;

Rect SimpleScrollBar::getTrackRect()
{
    const int w = getWidth();
    const int h = getHeight();
    // Rect takes left, right, top, bottom, with the last pixel included. A vertical bar of 12 by
    // 100 gets columns 3 to 8 and rows 2 to 97.
    if (isVertical())
        return Rect(kSideInsetPx, w - 1 - kSideInsetPx, kEndInsetPx, h - 1 - kEndInsetPx);
    return Rect(kEndInsetPx, w - 1 - kEndInsetPx, kSideInsetPx, h - 1 - kSideInsetPx);
}

void SimpleScrollBar::draw(DrawContext& context)
{
    const std::uint8_t alpha = getDrawAlpha();
    const checked_value<unsigned> trackNamed = getPaletteColor(kTrackColorName);
    const checked_value<unsigned> thumbNamed = getPaletteColor(kThumbColorName);
    // Only the colours' RGB count: the bar dims through the window's alpha, never through the palette.
    const std::uint32_t track = (trackNamed.m_bValid ? trackNamed.m_val : kFallbackTrackColor) | kOpaque;
    const std::uint32_t thumb = (thumbNamed.m_bValid ? thumbNamed.m_val : kFallbackThumbColor) | kOpaque;

    const Rect trackRect = getTrackRect();
    context.drawRoundedRect(trackRect, kCornerRadiusPx, kFilled, track, alpha);

    const int offset = getThumbOffset();
    const int length = getThumbLengthPx();
    // Without a range, or with a length below one pixel, only the track is drawn; a length of 0
    // would put the thumb's end before its start.
    if (hasRange() && length >= 1) {
        // The offset counts from the start of the track, so the end inset is added to both edges.
        // Offset 0 and length 12 cover pixels 2 to 13, exactly 12 of them.
        const Rect thumbRect = isVertical()
            ? Rect(trackRect.left, trackRect.right, offset + kEndInsetPx, offset + length + kEndInsetPx - 1)
            : Rect(offset + kEndInsetPx, offset + length + kEndInsetPx - 1, trackRect.top, trackRect.bottom);
        context.drawRoundedRect(thumbRect, kCornerRadiusPx, kFilled, thumb, alpha);
    }
    Window::draw(context);
}

} // namespace UI
