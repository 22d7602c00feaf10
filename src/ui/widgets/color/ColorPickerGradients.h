#pragma once

#include "base/Signal.h"
#include "ui/core/Window.h"

#include <array>
#include <cstdint>

namespace UI {

/// Hue, saturation and value, each 0 to 1 (hue as a fraction of the circle), and back from bytes. HSV to
/// RGB gives components from 0 to 255, clamped; callers round or truncate them as they draw.
namespace ColorPickerHSV {
std::array<double, 3> fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::array<double, 3> toRGB(double hue, double saturation, double value);
} // namespace ColorPickerHSV

/// The colour picker's one-dimensional strip: one HSV channel from bottom (0) to top (1) with the other two
/// held, and a marker row that the user drags. For hue the other two channels are ignored and the strip
/// shows the full circle at saturation 1 and value 0.5. Main thread only, inside the UI code token.
class ColorPickerGradient1D : public Window {
public:
    ColorPickerGradient1D(Frame* frame, Window* parent, String name);
    ~ColorPickerGradient1D() override;

    /// The marker as a fraction 0 to 1 from the bottom, and whether the user moved it.
    Signal<double, bool>& valueChangedSignal() { return valueChanged_; }

    unsigned getChannel() const { return channel_; }
    void setChannel(unsigned channel) { channel_ = channel; }
    int getMarker() const { return marker_; }
    /// The row counted from the bottom, clamped to the strip. For hue both ends are the same colour, so a
    /// jump from one end straight to the other is ignored. Tells the listeners even when it did not move.
    void setMarkerPosition(int row, bool user);
    /// The two channels the strip does not vary, in hue, saturation, value order.
    void setOtherValues(double first, double second, bool user);

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;

private:
    Signal<double, bool> valueChanged_;
    unsigned channel_ = 0;
    int marker_ = 0;
    double otherFirst_ = 0.0;
    double otherSecond_ = 0.0;
};

/// The colour picker's two-dimensional field: the plane of the two HSV channels that the strip does not
/// show, at the strip's value, with a crosshair marker that the user drags. The plane is written straight
/// into the back buffer, clipped to the context and at the buffer's own resolution. Main thread only,
/// inside the UI code token.
class ColorPickerGradient2D : public Window {
public:
    ColorPickerGradient2D(Frame* frame, Window* parent, String name);
    ~ColorPickerGradient2D() override;

    /// The marker as fractions 0 to 1 (x from the left, y from the bottom), and whether the user moved it.
    Signal<double, double, bool>& positionChangedSignal() { return positionChanged_; }

    unsigned getChannel() const { return channel_; }
    void setChannel(unsigned channel) { channel_ = channel; }
    Point getMarker() const { return marker_; }
    double getFixedValue() const { return fixedValue_; }
    /// Column from the left, row from the bottom; clamped to the field.
    void setMarkerPosition(Point marker, bool user);
    void setFixedValue(double value, bool user);
    /// The HSV triple at the fractions `x` (from the left) and `y` (from the bottom) of the plane.
    std::array<double, 3> hsvAt(double x, double y) const;

    void draw(DrawContext& context) override;
    bool mouseDown(Point position, std::uint32_t flags) override;
    bool mouseUp(Point position, std::uint32_t flags) override;
    bool mouseMove(Point position, std::uint32_t flags) override;

private:
    void drawPlane(DrawContext& context);

    Signal<double, double, bool> positionChanged_;
    unsigned channel_ = 0;
    Point marker_;
    // A whole number of turns of hue: the same plane as hue 0.
    double fixedValue_ = 120.0;
};

} // namespace UI
