/*
 * Describes sliders, slider groups and knobs to an accessibility client: which attributes they
 * have, their values, and the increment and decrement actions. Each value() answers what it knows
 * from its control and passes the rest to its base class, so the order of the tests decides who
 * answers. Each perform() reads the current position, works out the next one, limits it to the
 * range and hands it back to the control. A slider group borrows the slider's names, role and
 * actions but reads and steps its own float parameter.
 */
#include "ui/native/accessibility/AccessibleSliders.h"

#include "ui/core/Window.h"

#include <algorithm>

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleSlider::AccessibleSlider(
    Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleSliderControl> control)
    : AccessibleNode(window, parent)
    , control_(std::move(control))
{
}

// Leaves this class's control_ null, so value() here gives only the role before falling back to
// AccessibleNode, and perform() does nothing. A class built this way has to override both to read
// and move anything.
AccessibleSlider::AccessibleSlider(Window* window, AccessibleNode* parent)
    : AccessibleNode(window, parent)
{
}

std::vector<String> AccessibleSlider::names()
{
    return withAccessibleNames(
        AccessibleNode::names(), {A::Orientation, A::Enabled, A::Value, A::MinValue, A::MaxValue, A::ValueDescription});
}

AccessibleValue AccessibleSlider::value(const String& attribute)
{
    if (!window_)
        return AccessibleNode::value(attribute);
    // Tested before control_, because a slider group reaches this point with a null control_ and
    // still has to report the slider role.
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Slider))
        return *role;
    if (!control_)
        return AccessibleNode::value(attribute);
    if (is(attribute, A::Orientation))
        return String(control_->isVertical() ? AccessibleOrientation::Vertical : AccessibleOrientation::Horizontal);
    if (is(attribute, A::MinValue))
        return 0.0f;
    if (is(attribute, A::MaxValue))
        return static_cast<float>(control_->maxPosition());
    if (is(attribute, A::Value))
        return static_cast<float>(control_->position());
    if (is(attribute, A::ValueDescription))
        return accessibleNumberText(static_cast<float>(control_->position()));
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleSlider::actions()
{
    return withAccessibleNames({}, {AccessibleAction::Increment, AccessibleAction::Decrement});
}

void AccessibleSlider::perform(const String& action)
{
    if (!control_)
        return;
    // Signed arithmetic, because a decrement at position 0 has to give -1, which clamps back to 0.
    // In unsigned arithmetic it would wrap to a huge number and clamp to the largest position
    // instead.
    const long long position = control_->position();
    const long long step = is(action, AccessibleAction::Increment) ? 1 : -1;
    const long long moved = std::clamp(position + step, 0LL, static_cast<long long>(control_->maxPosition()));
    // Announced as a user move even at an end, where nothing moved: listeners rely on hearing it.
    control_->moveByUser(static_cast<unsigned>(moved));
}

AccessibleValue AccessibleSliderGroup::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleSlider::value(attribute);
    if (is(attribute, A::Orientation))
        return String(AccessibleOrientation::Horizontal);
    if (is(attribute, A::MinValue))
        return control_->minValue();
    if (is(attribute, A::MaxValue))
        return control_->maxValue();
    if (is(attribute, A::Value))
        return control_->value();
    if (is(attribute, A::ValueDescription))
        return accessibleNumberText(control_->value());
    return AccessibleSlider::value(attribute);
}

void AccessibleSliderGroup::perform(const String& action)
{
    if (!control_)
        return;
    const double value = control_->value();
    const double low = control_->minValue();
    const double high = control_->maxValue();
    // A reversed range counts as zero width, so the step leaves the value where it is. With a
    // range of 0 to 50 one step is 0.5: an increment takes 10 to 10.5, and 49.8 to 50.3, which the
    // clamp below brings back to 50.
    const double span = high >= low ? high - low : 0.0;
    const double direction = is(action, AccessibleAction::Increment) ? 1.0 : -1.0;
    float moved = static_cast<float>(value + direction * span / kStepsPerRange);
    const float lowest = control_->minValue();
    const float highest = control_->maxValue();
    // std::clamp needs ordered bounds, hence the test. Clamping comes after the narrowing to
    // float, so rounding can't leave the result outside the range.
    if (highest >= lowest)
        moved = std::clamp(moved, lowest, highest);
    control_->setValue(moved);
}

std::vector<String> AccessibleKnob::names()
{
    return withAccessibleNames(
        AccessibleNode::names(), {A::Orientation, A::Enabled, A::Value, A::MinValue, A::MaxValue, A::ValueDescription});
}

AccessibleValue AccessibleKnob::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Slider, "knob"))
        return *role;
    if (is(attribute, A::Orientation))
        return String(AccessibleOrientation::Unknown);
    if (is(attribute, A::MinValue))
        return static_cast<float>(control_->minPosition());
    if (is(attribute, A::MaxValue))
        return static_cast<float>(control_->maxPosition());
    if (is(attribute, A::Value))
        return static_cast<float>(control_->position());
    if (is(attribute, A::ValueDescription)) {
        // A knob without a readout gives an empty text; its bare position is reported then, so the
        // client still has something to say.
        String text = control_->valueText();
        return text.IsEmpty() ? accessibleNumberText(static_cast<float>(control_->position())) : text;
    }
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleKnob::actions()
{
    return withAccessibleNames({}, {AccessibleAction::Increment, AccessibleAction::Decrement});
}

void AccessibleKnob::perform(const String& action)
{
    if (!control_)
        return;
    const int low = control_->minPosition();
    const int high = control_->maxPosition();
    // Whole-number division drops the remainder: a range of 0 to 127 steps by 1, and one of 0 to
    // 250 by 2.
    const int step = (high - low) / kStepsPerRange;
    const int position = control_->position();
    int moved = is(action, AccessibleAction::Increment) ? position + step : position - step;
    if (high >= low)
        moved = std::clamp(moved, low, high);
    control_->moveTo(moved);
}

} // namespace UI::Native
