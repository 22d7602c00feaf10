#pragma once

#include "ui/widgets/controls/Slider.h"
#include "ui/widgets/controls/SliderGroup.h"

#include <cstdint>

namespace UI {

/// One channel of a 32-bit ARGB colour as a horizontal slider: the track is the gradient of that channel
/// over the owner's current colour (over a checkerboard for alpha), and a small triangle hanging from the
/// top edge marks the thumb. One position per pixel column. The owner keeps `baseColor` current and
/// invalidates the slider when it changes. Main thread only, inside the UI code token.
class RGBASlider : public Slider {
public:
    enum Channel : unsigned { Red = 0, Green = 1, Blue = 2, Alpha = 3 };
    static constexpr std::uint32_t kCheckerDark = 0xFF646464u;
    static constexpr std::uint32_t kCheckerLight = 0xFF969696u;

    RGBASlider(Frame* frame, Window* parent, String name, unsigned channel);
    ~RGBASlider() override;

    unsigned getChannel() const { return channel_; }
    /// The colour whose channel the gradient varies (0xAARRGGBB).
    std::uint32_t baseColor = 0xFF000000u;

    void draw(DrawContext& context) override;
    void updateRange() override;
    void getThumbHitMargins(int& before, int& after) override;
    void getInlineEditGeometry(int& width, Point& centre) override;
    int positionFromPoint(const Point& point, bool clamp) override;

    /// The colour of gradient column `column` of a track `width` columns wide.
    std::uint32_t gradientColour(int column, int width) const;

private:
    void onReadoutDoubleClicked();
    Point readoutCentre();

    unsigned channel_ = Red;
};

/// A colour channel's slider group: the channel's letter to the left, the slider filling the group and the
/// value in whole numbers in the slider's readout, which opens the inline editor on a double click. Value
/// handling is the slider group's. Main thread only, inside the UI code token.
class RGBASliderGroup : public SliderGroup {
public:
    static constexpr int kLabelGapPx = 15;

    RGBASliderGroup(Frame* frame, Window* parent, String name, unsigned channel, Controller::FloatParam* controller);
    ~RGBASliderGroup() override;

    RGBASlider* getRGBASlider() const { return slider_; }
    /// The letter stands in for a label; nothing else is shown.
    String getLabelText() override { return String(); }
    void resized() override;

private:
    RGBASlider* slider_ = nullptr;
};

} // namespace UI
