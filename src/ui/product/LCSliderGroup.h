#pragma once

#include "base/CheckedValue.h"
#include "ui/widgets/controls/SliderGroup.h"

#include <cstdint>
#include <memory>

namespace UI {

class EnabledController;
class LCSlider;
class SimpleTimer;

/// The product's slider group: a product slider with a label and a units text beside it. While the
/// pointer rests on the group, or while the thumb moves, the value replaces the label; shortly after the
/// pointer leaves, the label returns. Parameters whose minimum stands for minus infinity read "-Inf" at
/// the bottom. Main thread only; the hover timers tick on the same loop inside the UI code token.
class LCSliderGroup : public SliderGroup {
public:
    static inline const String kLabelProperty{"Label"};
    static constexpr Size kHorizontalSize{100, 29};
    static constexpr Size kVerticalSize{29, 100};
    static constexpr int kEnterPeriodMs = 250;
    static constexpr int kEnterDelayMs = 125;
    static constexpr int kLeavePeriodMs = 100;
    static constexpr int kLeaveAfterPressPeriodMs = 1000;
    static constexpr int kLeaveDelayMs = 50;

    LCSliderGroup(Frame* frame, Window* parent, String name, String labelText, Orientation orientation,
        Controller::FloatParam* controller, bool withoutSlider);
    ~LCSliderGroup() override;

    Signal<>& readoutPressedSignal() { return readoutPressed_; }
    Signal<>& labelPressedSignal() { return labelPressed_; }
    LCSlider* getProductSlider() const { return productSlider_; }
    bool isShowingValue() const;

    String getLabelText() override;
    /// Taken as if typed: parsed, held to the range and committed.
    void setParamValue(float value) override;
    void resetToDefault() override;
    void connectChildren() override;
    void controllerChanged() override { updateFloorText(); }
    virtual void updateFloorText();
    void updateLabel();

    void resized() override;
    void mouseEnter() override;
    void mouseLeave() override;

private:
    void init(const String& labelText, Orientation orientation, bool withoutSlider);
    Text* makeText(const char* suffix);
    /// Another window than the slider holds the mouse.
    bool captureElsewhere() const;
    void showValue();
    void showLabel();
    std::unique_ptr<SimpleTimer> startTimer(int periodMs, void (LCSliderGroup::*tick)());
    void onEnterTick();
    void onLeaveTick();

    Signal<> readoutPressed_;
    Signal<> labelPressed_;
    bool pressedDuringHover_ = false;
    bool hovering_ = false;
    std::unique_ptr<SimpleTimer> enterTimer_;
    std::unique_ptr<SimpleTimer> leaveTimer_;
    checked_value<std::uint64_t> enterTime_;
    checked_value<std::uint64_t> leaveTime_;
    std::unique_ptr<EnabledController> enabledController_;
    LCSlider* productSlider_ = nullptr;
};

} // namespace UI
