#pragma once

#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

class AccessibleSliderControl {
public:
    virtual ~AccessibleSliderControl() = default;
    virtual bool isVertical() = 0;
    virtual unsigned position() = 0;
    virtual unsigned maxPosition() = 0;
    /// Moves the slider (clamped to its largest position) and announces the move as the user's, with
    /// the position it reached, also when it did not move.
    virtual void moveByUser(unsigned position) = 0;
};

/// A slider with a label and a readout over a float parameter.
class AccessibleSliderGroupControl {
public:
    virtual ~AccessibleSliderGroupControl() = default;
    virtual float minValue() = 0;
    virtual float maxValue() = 0;
    virtual float value() = 0;
    /// Writes the parameter in one gesture unless one is open.
    virtual void setValue(float value) = 0;
};

class AccessibleKnobControl {
public:
    virtual ~AccessibleKnobControl() = default;
    virtual int position() = 0;
    virtual int minPosition() = 0;
    virtual int maxPosition() = 0;
    /// Moves the knob when the position differs from its own.
    virtual void moveTo(int position) = 0;
    /// The value as the knob's readout shows it, with its unit ("2250 Hz"); empty when it shows none.
    virtual String valueText() { return {}; }
};

/// Sliders step by one position per increment or decrement.
class AccessibleSlider : public AccessibleNode {
public:
    AccessibleSlider(Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleSliderControl> control);

protected:
    /// Without a control: for the slider group, which answers from its parameter.
    AccessibleSlider(Window* window, AccessibleNode* parent);
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    std::unique_ptr<AccessibleSliderControl> control_;
};

/// A slider group steps by a hundredth of its parameter's range.
class AccessibleSliderGroup final : public AccessibleControlNode<AccessibleSliderGroupControl, AccessibleSlider> {
public:
    static constexpr double kStepsPerRange = 100.0;
    using AccessibleControlNode::AccessibleControlNode;

protected:
    AccessibleValue value(const String& attribute) override;
    void perform(const String& action) override;
};

/// Knobs step by a hundredth of their position range (whole positions; a range under 100 does not move).
class AccessibleKnob final : public AccessibleControlNode<AccessibleKnobControl> {
public:
    static constexpr int kStepsPerRange = 100;
    using AccessibleControlNode::AccessibleControlNode;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    std::vector<String> actions() override;
    void perform(const String& action) override;
};

} // namespace UI::Native
