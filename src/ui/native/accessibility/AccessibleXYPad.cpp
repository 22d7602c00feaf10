/*
 * Presents an XY pad as a group with one slider child per axis. The axes hold no control of their
 * own: they fetch the pad's through the parent node on each call, so an axis can gain or lose its
 * parameter without the children being rebuilt. Values a client sets and increment or decrement
 * steps both go through moveTo(), which limits them to the range before writing.
 */
#include "ui/native/accessibility/AccessibleXYPad.h"

#include "ui/core/Window.h"

#include <algorithm>
#include <cmath>

namespace UI::Native {

namespace A = AccessibleAttribute;

AccessibleXYPad::~AccessibleXYPad() = default;

std::vector<String> AccessibleXYPad::names() { return withAccessibleNames(AccessibleNode::names(), {A::Children}); }

AccessibleValue AccessibleXYPad::value(const String& attribute)
{
    if (!window_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Group, "XY pad"))
        return *role;
    if (is(attribute, A::Children))
        return unignoredChildren(childNodes());
    return AccessibleNode::value(attribute);
}

bool AccessibleXYPad::ignored() { return !window_ || !window_->isVisible(); }

void AccessibleXYPad::buildChildren(std::vector<std::unique_ptr<AccessibleNode>>& children)
{
    // Both axes are built even if one moves no parameter at the moment;
    // AccessibleXYPadAxis::ignored() decides that afresh each time.
    for (unsigned axis = 0; axis < kAxisCount; ++axis)
        children.push_back(std::make_unique<AccessibleXYPadAxis>(window_, this, axis));
}

AccessibleXYPadAxis::AccessibleXYPadAxis(Window* pad, AccessibleXYPad* parent, unsigned axis)
    : AccessibleNode(pad, parent), axis_(axis)
{
}

AccessibleXYPadControl* AccessibleXYPadAxis::pad()
{
    // The one place that checks for a missing window, parent, control or parameter. Callers only
    // need to test the result for null.
    auto* node = dynamic_cast<AccessibleXYPad*>(parent_);
    AccessibleXYPadControl* control = window_ && node ? node->control() : nullptr;
    return control && control->hasAxis(axis_) ? control : nullptr;
}

std::vector<String> AccessibleXYPadAxis::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Title, A::Orientation, A::Enabled, A::Value, A::MinValue,
                                                         A::MaxValue, A::ValueDescription});
}

AccessibleValue AccessibleXYPadAxis::value(const String& attribute)
{
    AccessibleXYPadControl* control = pad();
    // An axis without a parameter says outright that it is disabled and leaves the rest empty. It
    // does not fall back to AccessibleNode, since its window is the whole pad's.
    if (!control)
        return is(attribute, A::Enabled) ? AccessibleValue(false) : AccessibleValue();
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Slider))
        return *role;
    if (is(attribute, A::Title) || is(attribute, A::Description))
        return String(axis_ == 0 ? "X" : "Y");
    if (is(attribute, A::Orientation))
        return String(axis_ == 0 ? AccessibleOrientation::Horizontal : AccessibleOrientation::Vertical);
    if (is(attribute, A::MinValue))
        return control->minValue(axis_);
    if (is(attribute, A::MaxValue))
        return control->maxValue(axis_);
    if (is(attribute, A::Value))
        return control->value(axis_);
    if (is(attribute, A::ValueDescription))
        return control->valueText(axis_);
    // Both axes stand on the pad's window, so neither claims the focus.
    if (is(attribute, A::Focused))
        return false;
    return AccessibleNode::value(attribute);
}

void AccessibleXYPadAxis::moveTo(float value)
{
    AccessibleXYPadControl* control = pad();
    // NaN has to be stopped here: its comparisons are all false, so std::clamp would let it
    // through to the parameter.
    if (!control || std::isnan(value))
        return;
    const float low = control->minValue(axis_);
    const float high = control->maxValue(axis_);
    control->setValue(axis_, high >= low ? std::clamp(value, low, high) : value);
}

void AccessibleXYPadAxis::setValue(const String& attribute, const AccessibleValue& newValue)
{
    if (!is(attribute, A::Value))
        return;
    // Takes a number or text that parses as one; other kinds of value and unreadable text change
    // nothing.
    if (const float* number = std::get_if<float>(&newValue))
        moveTo(*number);
    else if (const String* text = std::get_if<String>(&newValue))
        if (const checked_value<float> parsed = text->ToFloat(); parsed.m_bValid)
            moveTo(parsed.m_val);
}

bool AccessibleXYPadAxis::ignored() { return !pad(); }

std::vector<String> AccessibleXYPadAxis::actions()
{
    return withAccessibleNames({}, {AccessibleAction::Increment, AccessibleAction::Decrement});
}

void AccessibleXYPadAxis::perform(const String& action)
{
    AccessibleXYPadControl* control = pad();
    if (!control)
        return;
    // A reversed range gives a span of 0, so the step keeps the current value. With a range of -1
    // to 1 a step is 0.02: an increment at 0.99 asks for 1.01, and moveTo() limits it to 1.
    const double span = std::max(0.0, double(control->maxValue(axis_)) - double(control->minValue(axis_)));
    const double direction = is(action, AccessibleAction::Increment) ? 1.0 : -1.0;
    moveTo(static_cast<float>(control->value(axis_) + direction * span / kStepsPerRange));
}

} // namespace UI::Native
