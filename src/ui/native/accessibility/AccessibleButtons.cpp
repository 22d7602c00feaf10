/*
 * Answers accessibility queries for push buttons, toggle buttons, check boxes and tabs by asking
 * the widget's control view at the moment of the question. Each value() handles the attributes it
 * knows and hands the rest to its base class, so a subclass changes an answer by testing for it
 * before that call. Actions end in the control's click(), whatever action name was given.
 */
#include "ui/native/accessibility/AccessibleButtons.h"

#include "ui/core/Window.h"

namespace UI::Native {

namespace A = AccessibleAttribute;

std::vector<String> AccessibleButton::names() { return withAccessibleNames(AccessibleNode::names(), {A::Enabled}); }

AccessibleValue AccessibleButton::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::Button))
        return *role;
    if (is(attribute, A::Value))
        return control_->isPressed();
    // Ends here with an empty value, so the title is not taken from AccessibleNode.
    if (is(attribute, A::Title))
        return {};
    return AccessibleNode::value(attribute);
}

std::vector<String> AccessibleButton::actions() { return withAccessibleNames({}, {AccessibleAction::Press}); }

void AccessibleButton::perform(const String&)
{
    if (control_)
        control_->click();
}

std::vector<String> AccessibleToggleButton::names()
{
    return withAccessibleNames(AccessibleButton::names(), {A::Value});
}

AccessibleValue AccessibleToggleButton::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleButton::value(attribute);
    // Must come before the base call, which would answer Button to the same question.
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::CheckBox))
        return *role;
    if (is(attribute, A::Value))
        return control_->isPressed() ? 1 : 0;
    return AccessibleButton::value(attribute);
}

// The base gets null because passing it `control` would empty the pointer before check_ could read
// it. The body then hands over ownership, so check_ and control_ point at one object and check_
// must not outlive it.
AccessibleCheckBox::AccessibleCheckBox(
    Window* window, AccessibleNode* parent, std::unique_ptr<AccessibleCheckControl> control)
    : AccessibleButton(window, parent, nullptr)
    , check_(control.get())
{
    control_ = std::move(control);
}

std::vector<String> AccessibleCheckBox::names() { return withAccessibleNames(AccessibleButton::names(), {A::Value}); }

AccessibleValue AccessibleCheckBox::value(const String& attribute)
{
    if (window_ && check_ && is(attribute, A::Value))
        return check_->isChecked() ? 1.0f : 0.0f;
    return AccessibleButton::value(attribute);
}

std::vector<String> AccessibleTab::names()
{
    return withAccessibleNames(AccessibleNode::names(), {A::Enabled, A::Title, A::Value});
}

AccessibleValue AccessibleTab::value(const String& attribute)
{
    if (!window_ || !control_)
        return AccessibleNode::value(attribute);
    if (auto role = accessibleRoleValue(attribute, AccessibleRole::RadioButton))
        return *role;
    if (is(attribute, A::Title))
        return control_->caption();
    if (is(attribute, A::Value))
        return control_->isSelected();
    return AccessibleNode::value(attribute);
}

// A tab is left out only while it is detached or its window is hidden.
bool AccessibleTab::ignored() { return !window_ || !window_->isVisible(); }

std::vector<String> AccessibleTab::actions() { return withAccessibleNames({}, {AccessibleAction::Press}); }

void AccessibleTab::perform(const String&)
{
    if (control_)
        control_->click();
}

} // namespace UI::Native
