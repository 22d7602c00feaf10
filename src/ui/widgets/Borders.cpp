#include "ui/widgets/Borders.h"

#include "base/PropertySerializer.h"
#include "ui/core/Canvas.h"
#include "ui/core/Window.h"
#include "ui/draw/DrawContext.h"

#include <cmath>

namespace UI {

namespace {

constexpr unsigned kFullWeight = 255;
constexpr int kCornerRadius = 2;
constexpr int kLineThickness = 1;
constexpr std::uint32_t kShadowColour = 0x000000u;
constexpr float kFaintShadow = 12.0f;
constexpr float kDarkShadow = 39.0f;
constexpr float kInverse255 = 1.0f / 255.0f;

// Weighted lines round to nearest even, matching how the drawing code rounds its own blends.
std::uint8_t roundToByte(float value) { return static_cast<std::uint8_t>(std::nearbyint(value)); }

struct WeightedLine {
    int x0, y0, x1, y1;
    unsigned weight;
};

} // namespace

Borders::Borders(Window* owner, BorderStyle style, const checked_value<unsigned>& colour,
    const checked_value<Rect>& rect, const checked_value<String>& colourName)
    : owner_(owner)
    , colour_(colour)
    , style_(style)
    , colourName_(colourName)
{
    refreshColor();
    if (rect.m_bValid)
        rect_ = rect.m_val;
    Canvas* canvas = owner_ ? owner_->getCanvas() : nullptr;
    if (canvas && canvas->propertySerializer)
        ensureEnumPropertyType<BorderStyle>(*canvas->propertySerializer);
}

void Borders::refreshColor()
{
    if (!colourName_.m_bValid || owner_ == nullptr)
        return;
    const checked_value<unsigned> named = owner_->getPaletteColor(colourName_.m_val);
    if (named.m_bValid)
        colour_ = named;
}

std::uint8_t Borders::ownerAlpha() const { return owner_ ? owner_->getDrawAlpha() : 255; }

std::uint8_t Borders::weightedAlpha(unsigned weight) const
{
    const float colourAlpha = static_cast<float>(colour_.m_val >> 24);
    const float windowFactor = static_cast<float>(ownerAlpha()) * kInverse255;
    if (weight >= kFullWeight)
        return roundToByte(colourAlpha * windowFactor);
    // The weight is applied to the colour's alpha first and kept as a byte, rounding half up.
    const auto scaled
        = static_cast<std::uint8_t>(static_cast<int>(colourAlpha * static_cast<float>(weight) * kInverse255 + 0.5f));
    return roundToByte(static_cast<float>(scaled) * windowFactor);
}

void Borders::draw(DrawContext& context)
{
    if (!colour_.m_bValid)
        return;
    const std::uint32_t colour = colour_.m_val;
    const int l = rect_.left, r = rect_.right, t = rect_.top, b = rect_.bottom;

    auto drawLines = [&](std::initializer_list<WeightedLine> lines) {
        for (const WeightedLine& line : lines)
            context.drawLine(
                Point(line.x0, line.y0), Point(line.x1, line.y1), colour, false, weightedAlpha(line.weight));
    };

    switch (style_) {
    case BorderStyle::Outline:
        context.drawRect(rect_, 0, colour, weightedAlpha(kFullWeight));
        break;
    case BorderStyle::ShadowFromTop:
        // A sunken look: the light falls from above, so the top edge is darkest.
        drawLines({{l, t, r, t, 220}, {l, t + 1, r, t + 1, kFullWeight}, {l, t + 2, r, t + 2, 117},
            {l, t + 3, r, t + 3, 29}, {l, b, r, b, 91}, {l, b - 1, r, b - 1, 26}, {l, t, l, b, 170},
            {l + 1, t, l + 1, b, 56}, {r, t, r, b, 170}, {r - 1, t, r - 1, b, 56}});
        break;
    case BorderStyle::ShadowFromTopLeft:
        drawLines(
            {{l + 1, t, r, t, 128}, {l + 2, t + 1, r, t + 1, 64}, {l + 3, t + 2, r, t + 2, 21}, {l, b, r - 1, b, 21},
                {l, t, l, b, 128}, {l + 1, t + 1, l + 1, b, 64}, {l + 2, t + 2, l + 2, b, 21}, {r, t, r, b, 21}});
        break;
    case BorderStyle::RoundedRect:
        context.drawRoundedFrame(rect_, kCornerRadius, kLineThickness, colour, weightedAlpha(kFullWeight));
        break;
    case BorderStyle::RoundedRectShadowBottomRight: {
        context.drawRoundedFrame(
            Rect(l, r - 2, t, b - 2), kCornerRadius, kLineThickness, colour, weightedAlpha(kFullWeight));
        // The drop shadow is black whatever the border colour, so it shows even for a transparent outline.
        const float windowFactor = static_cast<float>(ownerAlpha()) * kInverse255;
        const std::uint8_t faint = roundToByte(windowFactor * kFaintShadow);
        const std::uint8_t dark = roundToByte(windowFactor * kDarkShadow);
        context.drawLine(Point(l + 4, b), Point(r - 4, b), kShadowColour, false, faint);
        context.drawLine(Point(l + 3, b - 1), Point(r - 3, b - 1), kShadowColour, false, dark);
        context.drawLine(Point(r, t + 4), Point(r, b - 3), kShadowColour, false, faint);
        context.drawLine(Point(r - 1, t + 3), Point(r - 1, b - 3), kShadowColour, false, dark);
        context.drawLine(Point(r - 2, b - 2), Point(r - 2, b - 2), kShadowColour, false, dark);
        break;
    }
    case BorderStyle::None:
    default:
        break;
    }
}

} // namespace UI
