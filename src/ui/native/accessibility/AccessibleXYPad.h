#pragma once

#include "ui/native/accessibility/AccessibleContainer.h"
#include "ui/native/accessibility/AccessibleControlNode.h"

#include <memory>
#include <vector>

namespace UI::Native {

/// The two parameters an XY pad moves: axis 0 across, axis 1 up and down.
class AccessibleXYPadControl {
public:
    virtual ~AccessibleXYPadControl() = default;
    /// False while the axis moves no parameter.
    virtual bool hasAxis(unsigned axis) = 0;
    virtual float minValue(unsigned axis) = 0;
    virtual float maxValue(unsigned axis) = 0;
    virtual float value(unsigned axis) = 0;
    /// The value with its unit, as a readout of it would show it.
    virtual String valueText(unsigned axis) = 0;
    /// Writes the axis's parameter in one gesture; the pad's node follows it.
    virtual void setValue(unsigned axis, float value) = 0;
};

/// An XY pad: a group of its two axes, each a slider over the parameter it moves.
class AccessibleXYPad final : public AccessibleControlNode<AccessibleXYPadControl, AccessibleContainer> {
public:
    static constexpr unsigned kAxisCount = 2;
    using AccessibleControlNode::AccessibleControlNode;
    ~AccessibleXYPad() override;

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    bool ignored() override;
    void buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children) override;
};

/// One axis of an XY pad. It has no window of its own: it stands on the pad's. It steps by a hundredth of
/// its parameter's range.
class AccessibleXYPadAxis final : public AccessibleNode {
public:
    static constexpr double kStepsPerRange = 100.0;
    AccessibleXYPadAxis(Window* pad, AccessibleXYPad* parent, unsigned axis);
    unsigned axis() const { return axis_; }

protected:
    std::vector<String> names() override;
    AccessibleValue value(const String& attribute) override;
    void setValue(const String& attribute, const AccessibleValue& value) override;
    bool ignored() override;
    std::vector<String> actions() override;
    void perform(const String& action) override;

private:
    AccessibleXYPadControl* pad();
    void moveTo(float value);
    unsigned axis_;
};

} // namespace UI::Native
