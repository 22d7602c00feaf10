/*
 * Draws one channel of a 32-bit colour as a gradient track and turns mouse columns into slider
 * positions, then wraps that slider in a group with a letter label. Everything rests on one
 * position per pixel column: updateRange takes the range from the track width, positionFromPoint
 * subtracts the track's left edge, and draw puts the marker at position_ itself. A resize
 * therefore changes the range as well as the layout. A double click on the readout is passed on to
 * the slider's own double-click handling, aimed at the readout's centre.
 */
#include "ui/widgets/controls/RGBASlider.h"

#include "ui/core/Frame.h"
#include "ui/core/PropertyTypes.h"
#include "ui/draw/AGGInlineRenderer.h"
#include "ui/draw/DrawContext.h"
#include "ui/widgets/display/Text.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr int kCheckerCellPx = 5;
// The gradient and the checkerboard leave three rows free at top and bottom, where the marker hangs.
constexpr int kTrackInsetPx = 3;
const char* const kChannelLetters[] = {"R", "G", "B", "A"};

} // namespace

// ---- slider ---------------------------------------------------------------------------------------

RGBASlider::RGBASlider(Frame* frame, Window* parent, String name, unsigned channel)
    : Slider(frame, parent, std::move(name), Orientation::Horizontal)
    , channel_(channel)
{
    if (Text* readout = getReadout()) {
        readout->SetValue<unsigned>(PropertyType::kColor, kWhite);
        readout->setEnabled(true);
        readout->doubleClickSignal().connect(this, [this] { onReadoutDoubleClicked(); });
    }
}

RGBASlider::~RGBASlider() = default;

// The edges are inclusive, so 1 is added before halving: left 10 and right 19 span ten columns and
// give x = 15.
Point RGBASlider::readoutCentre()
{
    const Rect r = getReadoutRectHorizontal();
    return Point(r.left + (r.right - r.left + 1) / 2, r.top + (r.bottom - r.top + 1) / 2);
}

void RGBASlider::onReadoutDoubleClicked() { mouseDoubleClick(readoutCentre(), 0); }

// Unclamped, the result may be negative or beyond the range, which tells the caller that the
// pointer has left the track. The cast gives std::clamp three arguments of one type.
int RGBASlider::positionFromPoint(const Point& point, bool clamp)
{
    const int q = point.x - getTrackRect().left;
    return clamp ? std::clamp(q, 0, static_cast<int>(positionRange_)) : q;
}

void RGBASlider::getThumbHitMargins(int& before, int& after)
{
    before = 1;
    after = 1;
}

void RGBASlider::updateRange()
{
    // Below three pixels either way the previous range stays in force.
    if (getWidth() < 3 || getHeight() < 3)
        return;
    const Rect track = getTrackRect();
    // A track from column 0 to 99 gives range 99, so positions 0 to 99 match its columns. The max
    // comes before the cast because a negative width would wrap to a huge unsigned range.
    setPositionRange(static_cast<unsigned>(std::max(0, track.right - track.left)));
}

void RGBASlider::getInlineEditGeometry(int& width, Point& centre)
{
    width = static_cast<int>(getReadoutAreaWidth());
    centre = readoutCentre();
}

// The column is scaled to 0-255 and replaces one byte of baseColor. Column 50 of 100 gives 127.5,
// rounded to 128; column 99 gives 252. The width must not be zero; draw meets this because its
// loop body runs only when w is above 0.
std::uint32_t RGBASlider::gradientColour(int column, int width) const
{
    // The last column stays just short of full: it shows i / W, never W / W.
    const auto t
        = static_cast<std::uint32_t>(std::lround(static_cast<double>(column) / static_cast<double>(width) * 255.0))
        & 0xFFu;
    switch (channel_) {
    case Red:
        return (baseColor & 0x0000FFFFu) | (t << 16) | 0xFF000000u;
    case Green:
        return (baseColor & 0x00FF00FFu) | (t << 8) | 0xFF000000u;
    case Blue:
        return (baseColor & 0x00FFFF00u) | t | 0xFF000000u;
    // Alpha keeps the base colour's RGB and varies the top byte. The three cases above force the
    // top byte to FF, so a translucent base colour still gives an opaque gradient.
    default:
        return (baseColor & 0x00FFFFFFu) | (t << 24);
    }
}

void RGBASlider::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    // The checkerboard goes down first, because the alpha gradient is blended over it.
    if (channel_ == Alpha && w >= 1) {
        std::uint32_t colour = kCheckerDark;
        const auto flip = [&colour] { colour = colour == kCheckerDark ? kCheckerLight : kCheckerDark; };
        for (int x = 0; x < w; x += kCheckerCellPx) {
            if (h - kTrackInsetPx >= 4)
                for (int y = kTrackInsetPx; y < h - kTrackInsetPx; y += kCheckerCellPx) {
                    context.drawRect(Rect(x, x + kCheckerCellPx - 1, y, y + kCheckerCellPx - 1), 1, colour, 255);
                    flip();
                }
            flip();
        }
    }
    for (int i = 0; i < w; ++i) {
        const std::uint32_t c = gradientColour(i, w);
        // The colour's own top byte is passed as the opacity: 255 for red, green and blue, and
        // rising from 0 along the track for alpha.
        context.drawLine(
            Point(i, kTrackInsetPx), Point(i, h - kTrackInsetPx), c, false, static_cast<std::uint8_t>(c >> 24));
    }

    AGGInlineRenderer renderer(String("RGBASlider Renderer"), &context);
    const float p = static_cast<float>(position_);
    // The half pixel centres the tip on the thumb's column: position 20 gives corners at 14.5 and
    // 26.5 with the tip at 20.5.
    const float fillXs[] = {p - 5.5f, p + 0.5f, p + 6.5f};
    const float fillYs[] = {0.0f, 6.0f, 0.0f};
    renderer.fillPolygon(fillXs, fillYs, 3, kWhite);
    const float edgeYs[] = {0.5f, 6.5f, 0.5f};
    renderer.strokePolyline(fillXs, edgeYs, 3, kBlack, 1.0f, 1.0f);
}

// ---- group ----------------------------------------------------------------------------------------

RGBASliderGroup::RGBASliderGroup(
    Frame* frame, Window* parent, String name, unsigned channel, Controller::FloatParam* controller)
    : SliderGroup(frame, parent, name, String(), Orientation::Horizontal, controller)
{
    slider_ = new RGBASlider(frame, this, name + String(" Slider"), channel);
    setSliderWindow(slider_);
    connectChildren();
    setReadoutMaxDecimals(0);
    setReadoutPrecision(0);

    // The label is created in the group's parent, since it stands left of the group's own
    // rectangle. The min keeps the index inside the four letters: a channel above 3 shows "A",
    // just as gradientColour treats it as alpha.
    auto* label = new Text(frame, getParent(), name + String(" Label"), String(kChannelLetters[std::min(channel, 3u)]),
        {}, DynamicLayout::Internal, {}, {}, {}, true);
    adoptLabel(label);
    label->setCompositeOwner(this);
    label->setEnabled(true);
    label->mouseDownSignal().connect(this, [this] { focusSlider(); });

    updateReadout();
    updateSliderPosition();
}

RGBASliderGroup::~RGBASliderGroup() = default;

void RGBASliderGroup::resized()
{
    const Rect r = getRect();
    const int w = r.right - r.left + 1;
    const int h = r.bottom - r.top + 1;
    // The slider is a child of the group and starts at 0, 0, while the label below is a sibling
    // and needs the parent's coordinates, hence r.left and r.top. A 14-pixel label in a 20-pixel
    // group sits 3 pixels down.
    if (slider_)
        slider_->setRect(0, 0, w, h);
    if (Text* label = getLabelWindow())
        label->setRect(
            r.left - kLabelGapPx, r.top + (h - label->getHeight()) / 2, label->getWidth(), label->getHeight());
    // Positions are pixel columns, so the same value belongs at another position once the width
    // has changed.
    updateSliderPosition();
}

} // namespace UI
