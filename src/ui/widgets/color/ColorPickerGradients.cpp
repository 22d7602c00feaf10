/*
 * Converts between HSV and 8-bit RGB, and implements the picker's strip and field, which paint
 * their gradients and turn mouse drags into marker positions. A press captures the mouse and moves
 * the marker; setMarkerPosition clamps it, stores it, requests a repaint and emits it as fractions
 * from 0 to 1. The setters for the held channels store and repaint without emitting, so a listener
 * can pass one view's result to the other without starting a loop. Markers count rows from the
 * bottom while window coordinates count from the top, so mouse input and drawing both flip y.
 */
#include "ui/widgets/color/ColorPickerGradients.h"

#include "ui/core/Frame.h"
#include "ui/draw/DIBSection.h"
#include "ui/draw/DrawContext.h"
#include "ui/draw/MemoryDrawContext.h"

#include <algorithm>
#include <cmath>

namespace UI {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;
// The strip's colour rows leave this many columns free at each side, where only the marker reaches.
constexpr int kStripInsetLeftPx = 3;
constexpr int kStripInsetRightPx = 4;
constexpr double kHueStripSaturation = 1.0;
constexpr double kHueStripValue = 0.5;

// Divides by count - 1 so that the last pixel reaches exactly 1: in 256 rows, index 0 gives 0, 128
// gives about 0.502 and 255 gives 1. A size of one pixel or less gives 0, which avoids a division
// by zero.
double fraction(int index, int count)
{
    if (count <= 1)
        return 0.0;
    return std::clamp(static_cast<double>(index) / static_cast<double>(count - 1), 0.0, 1.0);
}

// The casts drop the fraction, so 127.5 becomes 127. Components must already lie within 0 to 255,
// as toRGB leaves them, or they would spill into the neighbouring byte.
std::uint32_t packTruncated(const std::array<double, 3>& rgb)
{
    return kOpaque | static_cast<std::uint32_t>(rgb[0]) << 16 | static_cast<std::uint32_t>(rgb[1]) << 8
        | static_cast<std::uint32_t>(rgb[2]);
}

// Halves round up here, so 127.5 becomes 128 where packTruncated gives 127.
std::uint32_t packRounded(const std::array<double, 3>& rgb)
{
    const auto round = [](double v) { return static_cast<std::uint32_t>(std::lround(v)); };
    return kOpaque | round(rgb[0]) << 16 | round(rgb[1]) << 8 | round(rgb[2]);
}

} // namespace

// ---- colour conversions -----------------------------------------------------------------------------

std::array<double, 3> ColorPickerHSV::fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const double r = red / 255.0;
    const double g = green / 255.0;
    const double b = blue / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double d = max - min;
    double hue = 0.0;
    // Greys have no hue, so d is 0 and hue stays 0. Otherwise the largest component picks a third
    // of the circle, and the difference of the other two places the hue within it, in sixths. Red
    // 255, green 0, blue 128 gives about -0.502 + 6, and after the division by 6 about 0.916;
    // without the 6 the hue would be negative.
    if (d != 0.0) {
        if (max == r)
            hue = (g - b) / d + (g < b ? 6.0 : 0.0);
        else if (max == g)
            hue = (b - r) / d + 2.0;
        else
            hue = (r - g) / d + 4.0;
        hue /= 6.0;
    }
    // Black has a maximum of 0 and gets saturation 0 instead of a division by zero.
    return {hue, max == 0.0 ? 0.0 : d / max, max};
}

std::array<double, 3> ColorPickerHSV::toRGB(double h, double s, double v)
{
    // The whole part of 6h picks one of six sectors and f is the distance into it. For h 0.25, s
    // 1, v 0.5: 6h is 1.5, so i is 1, f is 0.5, p is 0 and q is 0.25, giving 63.75, 127.5, 0.
    const double sector = std::floor(6.0 * h);
    const auto i = static_cast<unsigned long long>(std::max(0.0, sector));
    const double f = 6.0 * h - static_cast<double>(i);
    const double p = v * (1.0 - s);
    const double q = v * (1.0 - s * f);
    const double t = v * (1.0 - s * (1.0 - f));
    std::array<double, 3> rgb;
    // The modulo wraps whole turns: hue 1 lands in sector 6, which is sector 0 again with f at 0,
    // so both ends of the circle give the same colour.
    switch (i % 6) {
    case 0:
        rgb = {v, t, p};
        break;
    case 1:
        rgb = {q, v, p};
        break;
    case 2:
        rgb = {p, v, t};
        break;
    case 3:
        rgb = {p, q, v};
        break;
    case 4:
        rgb = {t, p, v};
        break;
    default:
        rgb = {v, p, q};
        break;
    }
    for (double& component : rgb)
        component = std::clamp(component * 255.0, 0.0, 255.0);
    return rgb;
}

// ---- strip ------------------------------------------------------------------------------------------

ColorPickerGradient1D::ColorPickerGradient1D(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

ColorPickerGradient1D::~ColorPickerGradient1D() = default;

void ColorPickerGradient1D::setMarkerPosition(int row, bool user)
{
    const int h = getHeight();
    // The inner max keeps the upper limit at 0 for a strip without height, since std::clamp needs
    // limits in order.
    row = std::clamp(row, 0, std::max(0, h - 1));
    const bool endToEnd = (row == 0 && marker_ == h - 1) || (row == h - 1 && marker_ == 0);
    // In a strip one row high both ends are row 0, so endToEnd holds without a move; the last test
    // lets that case through to the listeners.
    if (channel_ == 0 && endToEnd && row != marker_)
        return;
    marker_ = row;
    invalidate();
    valueChanged_.emit(fraction(row, h), user);
}

void ColorPickerGradient1D::setOtherValues(double first, double second, bool)
{
    otherFirst_ = first;
    otherSecond_ = second;
    invalidate();
}

void ColorPickerGradient1D::draw(DrawContext& context)
{
    const int w = getWidth();
    const int h = getHeight();
    const std::uint8_t alpha = getDrawAlpha();
    for (int i = 0; i < h; ++i) {
        const double t = fraction(i, h);
        std::array<double, 3> hsv{t, kHueStripSaturation, kHueStripValue};
        if (channel_ == 1)
            hsv = {otherFirst_, t, otherSecond_};
        else if (channel_ == 2)
            hsv = {otherFirst_, otherSecond_, t};
        const std::uint32_t colour = packTruncated(ColorPickerHSV::toRGB(hsv[0], hsv[1], hsv[2]));
        // Index 0 is the bottom row, so value 0 is drawn at y = h - 1.
        const int y = h - 1 - i;
        context.drawLine(Point(kStripInsetLeftPx, y), Point(w - kStripInsetRightPx, y), colour, true, alpha);
    }
    // Drawn after the gradient and across the full width, at full alpha even when the rows are
    // faded.
    const int y = h - 1 - marker_;
    context.drawLine(Point(0, y), Point(w - 1, y), kWhite, false, 255);
}

bool ColorPickerGradient1D::mouseDown(Point position, std::uint32_t)
{
    // With the capture held, moves outside the strip still arrive here; setMarkerPosition clamps
    // them to the nearest end.
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    setMarkerPosition(getHeight() - 1 - position.y, true);
    return true;
}

bool ColorPickerGradient1D::mouseMove(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    // Moves without the capture are mere hovering and leave the marker alone.
    if (frame && frame->getCaptureWindow() == this)
        setMarkerPosition(getHeight() - 1 - position.y, true);
    return true;
}

bool ColorPickerGradient1D::mouseUp(Point, std::uint32_t)
{
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    return true;
}

// ---- field ------------------------------------------------------------------------------------------

ColorPickerGradient2D::ColorPickerGradient2D(Frame* frame, Window* parent, String name)
    : Window(frame, parent, std::move(name))
{
}

ColorPickerGradient2D::~ColorPickerGradient2D() = default;

void ColorPickerGradient2D::setMarkerPosition(Point marker, bool user)
{
    const int w = getWidth();
    const int h = getHeight();
    marker_ = Point(std::clamp(marker.x, 0, std::max(0, w - 1)), std::clamp(marker.y, 0, std::max(0, h - 1)));
    invalidate();
    positionChanged_.emit(fraction(marker_.x, w), fraction(marker_.y, h), user);
}

void ColorPickerGradient2D::setFixedValue(double value, bool)
{
    fixedValue_ = value;
    invalidate();
}

std::array<double, 3> ColorPickerGradient2D::hsvAt(double x, double y) const
{
    // The two free channels keep their hue, saturation, value order, the earlier one on x. With
    // channel 1 fixed at 0.5, x 0.25 and y 1 give hue 0.25, saturation 0.5, value 1.
    switch (channel_) {
    case 0:
        return {fixedValue_, x, y};
    case 1:
        return {x, fixedValue_, y};
    default:
        return {x, y, fixedValue_};
    }
}

// The plane is computed per device pixel of the part of the field that the context may touch, so it
// stays inside both the clip and the buffer, and a scaled buffer gets a finer plane rather than a
// plane written at the wrong size.
void ColorPickerGradient2D::drawPlane(DrawContext& context)
{
    // The plane needs direct pixel access, so a context of another kind gets just the crosshair.
    auto* memory = dynamic_cast<MemoryDrawContext*>(&context);
    if (memory == nullptr || !memory->getDIBSection())
        return;
    Native::DIBSection& buffer = *memory->getDIBSection();
    std::uint32_t* pixels = buffer.getPixels();
    if (pixels == nullptr)
        return;
    const float scale = context.getScale();
    // Rect edges are inclusive, hence the - 1 here and the <= in the loops below.
    const Rect field = Rect::scaled(Rect(0, getWidth() - 1, 0, getHeight() - 1).translated(context.getOrigin()), scale);
    const Rect bufferArea(Point(0, 0), buffer.getSize());
    const Rect area = Rect::intersect(Rect::intersect(field, Rect::scaled(context.getClip(), scale)), bufferArea);
    const int wd = field.width();
    const int hd = field.height();
    for (int y = area.top; y <= area.bottom; ++y) {
        std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * buffer.getStride();
        // Fractions are measured from the whole field and not from the clipped area, so a partial
        // repaint gives the same colours as a full one.
        const double yf = fraction(hd - 1 - (y - field.top), hd);
        for (int x = area.left; x <= area.right; ++x) {
            const std::array<double, 3> hsv = hsvAt(fraction(x - field.left, wd), yf);
            row[x] = packRounded(ColorPickerHSV::toRGB(hsv[0], hsv[1], hsv[2]));
        }
    }
}

void ColorPickerGradient2D::draw(DrawContext& context)
{
    drawPlane(context);
    const int x = marker_.x;
    const int row = getHeight() - 1 - marker_.y;
    // The black cross sits one pixel right and down as a shadow. It goes first so that the white
    // cross stays unbroken where they meet.
    context.drawLine(Point(x - 4, row + 1), Point(x + 6, row + 1), kBlack, false, 255);
    context.drawLine(Point(x + 1, row - 4), Point(x + 1, row + 6), kBlack, false, 255);
    context.drawLine(Point(x - 5, row), Point(x + 5, row), kWhite, false, 255);
    context.drawLine(Point(x, row - 5), Point(x, row + 5), kWhite, false, 255);
}

bool ColorPickerGradient2D::mouseDown(Point position, std::uint32_t)
{
    if (Frame* frame = getFrame())
        frame->setCaptureWindow(this);
    // The flip comes before the clamp in setMarkerPosition, so a press above the field gives the
    // top row.
    setMarkerPosition(Point(position.x, getHeight() - 1 - position.y), true);
    return true;
}

bool ColorPickerGradient2D::mouseMove(Point position, std::uint32_t)
{
    Frame* frame = getFrame();
    if (frame && frame->getCaptureWindow() == this)
        setMarkerPosition(Point(position.x, getHeight() - 1 - position.y), true);
    return true;
}

bool ColorPickerGradient2D::mouseUp(Point, std::uint32_t)
{
    if (Frame* frame = getFrame(); frame && frame->getCaptureWindow() == this)
        frame->clearCaptureWindow();
    return true;
}

} // namespace UI
