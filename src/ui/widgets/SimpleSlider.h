#pragma once

#include "ui/widgets/controls/Slider.h"

#include <memory>

namespace UI {

class DIBits;

/// A self-contained horizontal slider for a value from −1 to 1, bound to no parameter: it reports its
/// value through its own signal. A background picture lies under an overlay bar that grows from the centre
/// towards the position; a label sits to its left and a clickable readout to its right, both beside it in
/// its parent and deleted by it. Main thread only, inside the UI code token.
class SimpleSlider : public Slider {
public:
    static inline const String kBackgroundImage{"UI/png/Slider_Center_Background.png"};
    static inline const String kOverlayImage{"UI/png/Slider_Center_Overlay.png"};
    static inline const String kTrackLeftImage{"UI/png/ScrollBar_TrackLeft.png"};
    /// The overlay's centre mark covers these columns; the bar grows from them.
    static constexpr int kCentreFirstColumn = 45;
    static constexpr int kCentreLastColumn = 48;
    static constexpr std::uint8_t kDisabledAlpha = 180;

    SimpleSlider(Frame* frame, Window* parent, String name, String labelText);
    ~SimpleSlider() override;

    Signal<float>& valueChangedSignal() { return valueChanged_; }
    float getValue() override { return value_; }
    Text* getLabel() const { return label_; }
    Text* getValueReadout() const { return valueReadout_; }

    void draw(DrawContext& context) override;
    void enabledChanged(bool enabled) override;
    void resized() override;
    bool mouseDown(Point position, std::uint32_t flags) override { return Slider::mouseDown(position, flags); }
    Rect getTrackRect() override { return Rect(0, getWidth() - 1, 0, getHeight() - 1); }
    Rect getReadoutRectHorizontal() override { return kNoArea; }
    Rect getReadoutRectVertical() override { return kNoArea; }

private:
    void onUserPosition(unsigned position);
    void onTextEntered(const String& text);
    void updateValueReadout();
    unsigned positionForValue(float value) const;
    Text* makeText(const String& name, const String& text);

    Signal<float> valueChanged_;
    float minimum_ = -1.0f;
    float maximum_ = 1.0f;
    float value_ = 0.0f;
    std::shared_ptr<DIBits> background_;
    std::shared_ptr<DIBits> overlay_;
    std::shared_ptr<DIBits> trackLeft_;
    Text* label_ = nullptr;
    Text* valueReadout_ = nullptr;
    bool showReadout_ = false;
};

} // namespace UI
